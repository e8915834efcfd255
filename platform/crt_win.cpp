// What the compiler's code expects of a C runtime, for a DLL that links none.
#include "platform/win.h"

// Floating point is used (the report's %.2f): the MSVC ABI marks it with this symbol.
extern "C" int _fltused = 0;
