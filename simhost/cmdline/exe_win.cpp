// The host program: everything is in simcore.dll, which the host DLLs forward to,
// so that the program and the plug-in share one host.
#include <cstdio>

#include <windows.h>

extern "C" int simhostMain(int argc, wchar_t** argv);

// The host ends by TerminateProcess once all is written, not by the C
// runtime's ExitProcess: under Wine that closes the process's connection to
// the Wine server before the C library's exit() runs, and the server kills a
// process still there half a second later, which on a busy machine a host's
// exit() was seen to be (SIGKILL in place of the host's exit code).
int wmain(int argc, wchar_t** argv)
{
    const int code = simhostMain(argc, argv);
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    return code;
}
