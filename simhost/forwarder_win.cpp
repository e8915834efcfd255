// A host DLL of one release. It has no code of its own: its .def file, made
// from the release table, forwards every export to simcore.dll.
#include <windows.h>

extern "C" BOOL WINAPI forwarderEntry(HINSTANCE, DWORD, void*) { return TRUE; }
