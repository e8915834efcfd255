// Bundle files in the Windows host, through the wide-character file API, so
// that a folder of any name is found (user profiles often have non-ASCII
// names). A named pipe or a device opens at once here, but a read of one may
// never end: the kind of file is asked of the open handle before any read.
#include <windows.h>

#include "simhost/bundle/files.h"
#include "simhost/text/path_win.h"
#include "simhost/text/text.h"

namespace sim {
namespace {

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle()
    {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_;
};

std::string windowsError(DWORD error) { return "Windows error " + std::to_string(error); }

}  // namespace

const char pathSeparator = '\\';

Document readDocument(const std::string& path, std::string& bytes, std::string& detail)
{
    bytes.clear();
    const Handle file(CreateFileW(fromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Document::Missing;
        // A folder cannot be opened without FILE_FLAG_BACKUP_SEMANTICS.
        const DWORD attributes = GetFileAttributesW(fromUtf8(path).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return Document::NotAFile;
        return detail = windowsError(error), Document::Unreadable;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return Document::NotAFile;
    const std::uint64_t size = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
    if (size > maxPackageContentsBytes) return detail = std::to_string(size), Document::TooLarge;
    // One byte more than the size seen, to notice a file that grew.
    bytes.resize(static_cast<std::size_t>(size) + 1);
    std::size_t got = 0;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.get(), bytes.data() + got, static_cast<DWORD>(bytes.size() - got), &read, nullptr)) {
            bytes.clear();
            return detail = windowsError(GetLastError()), Document::Unreadable;
        }
        if (read == 0) break;
        got += read;
        if (got < bytes.size()) continue;
        if (got > maxPackageContentsBytes) {
            bytes.clear();
            return detail = "more than " + std::to_string(maxPackageContentsBytes), Document::TooLarge;
        }
        bytes.resize(std::min<std::size_t>(2 * got, maxPackageContentsBytes + 1));
    }
    bytes.resize(got);
    return Document::Read;
}

bool resolvePath(const std::string& path, std::string& resolved)
{
    // No access asked: a folder and a file of any kind open alike, and nothing is read.
    const Handle handle(CreateFileW(fromUtf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    std::wstring out;
    if (!handle.valid() || !finalPath(handle.get(), out)) return false;
    resolved = toUtf8(out);
    return true;
}

}  // namespace sim
