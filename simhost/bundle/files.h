// The files of a bundle as the autoloader may touch them: PackageContents.xml
// read only when it is a regular file of bounded size, and paths resolved as
// the file system resolves them (links, "..") before a module is trusted to lie
// inside its bundle. Paths are UTF-8; files_posix and files_win.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

// Far above any real PackageContents.xml (a few KiB) and above 20,000 entries,
// yet small enough that a link to /dev/zero or a huge file is refused at once.
constexpr std::uint64_t maxPackageContentsBytes = 16u << 20;  // 16 MiB

enum class Document { Read, Missing, NotAFile, TooLarge, Unreadable };

// The bytes of a file that must be regular. Its kind and size are checked
// before a byte is read, and no open can block (a named pipe, a device).
// detail: the size of a file too large, or the system's reason.
Document readDocument(const std::string& path, std::string& bytes, std::string& detail);

// The path of an existing file or folder with every link and "." or ".."
// resolved; false when it does not exist.
bool resolvePath(const std::string& path, std::string& resolved);

// Whether a resolved path lies inside a resolved folder (not merely begins
// with its name: kelpora.bundle-evil is not inside kelpora.bundle).
bool liesInside(const std::string& folder, const std::string& path);

// The separator of resolved paths.
extern const char pathSeparator;

}  // namespace sim
