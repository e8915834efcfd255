// The path a Windows handle has open (path_win.h).
#include <windows.h>

#include "simhost/text/path_win.h"

namespace sim {

bool finalPath(HANDLE file, std::wstring& path)
{
    std::wstring out(MAX_PATH, L'\0');
    for (;;) {
        const DWORD count = GetFinalPathNameByHandleW(file, out.data(), static_cast<DWORD>(out.size()),
                                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (count == 0) return false;
        if (count < out.size()) {
            out.resize(count);
            break;
        }
        out.resize(count);
    }
    // \\?\C:\... and \\?\UNC\server\... as paths that every call takes.
    if (out.compare(0, 8, L"\\\\?\\UNC\\") == 0) out = L"\\\\" + out.substr(8);
    else if (out.compare(0, 4, L"\\\\?\\") == 0) out = out.substr(4);
    path = out;
    return true;
}

}  // namespace sim
