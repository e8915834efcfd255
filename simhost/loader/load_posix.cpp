// Loading the plug-in as a shared module: dlclose really unloads it, so a new
// load starts with fresh process-wide state, as a new LoadLibrary does.
//
// The file is checked before dlopen maps it: a file cut short is mapped past
// its end, and the first touch of a page beyond the end kills the host with
// SIGBUS, with no word said; and dlopen would wait for ever on a named pipe.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "simhost/loader/plugin.h"

namespace sim {
namespace {

const char notAModule[] = "it is not a 64-bit shared object";

std::string cutShort(std::uint64_t size, std::uint64_t needed)
{
    return "the file is cut short: it ends at byte " + std::to_string(size) + ", its headers reach byte " +
           std::to_string(needed);
}

class File {
public:
    // Without O_NONBLOCK, opening a named pipe waits for a writer, for ever.
    explicit File(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~File()
    {
        if (fd_ >= 0) close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    int descriptor() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    template <typename T>
    bool fetch(std::uint64_t offset, T& out) const
    {
        return pread(fd_, &out, sizeof out, static_cast<off_t>(offset)) == static_cast<ssize_t>(sizeof out);
    }

private:
    int fd_;
};

std::string unopened()
{
    return errno == ENOENT || errno == ENOTDIR ? "there is no such file" : "it cannot be read: " + std::string(std::strerror(errno));
}

// Why the opened file cannot go to dlopen, or an empty text: it must be a
// 64-bit shared object of this machine whose headers and segments all lie
// inside it.
std::string checkFile(const File& file)
{
    struct stat info;
    if (file.descriptor() < 0) return unopened();
    if (fstat(file.descriptor(), &info) != 0 || !S_ISREG(info.st_mode)) return "it is not a file";
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);

    Elf64_Ehdr header;
    if (!file.fetch(0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_type != ET_DYN)
        return notAModule;
#if defined(__x86_64__)
    if (header.e_machine != EM_X86_64) return notAModule;
#endif
    if (header.e_phentsize != sizeof(Elf64_Phdr) || (header.e_shnum != 0 && header.e_shentsize != sizeof(Elf64_Shdr)))
        return notAModule;
    // The section headers come last in a linked file: a cut shows there first.
    std::uint64_t needed = std::max<std::uint64_t>(header.e_phoff + std::uint64_t{header.e_phnum} * sizeof(Elf64_Phdr),
                                                   header.e_shoff + std::uint64_t{header.e_shnum} * sizeof(Elf64_Shdr));
    for (Elf64_Half i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        if (!file.fetch(header.e_phoff + i * sizeof segment, segment)) break;
        const bool wraps = segment.p_filesz > UINT64_MAX - segment.p_offset;
        needed = std::max<std::uint64_t>(needed, wraps ? UINT64_MAX : segment.p_offset + segment.p_filesz);
    }
    return needed > size ? cutShort(size, needed) : "";
}

std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Where the opened file really is, links and all, or why that is not in the folder.
std::string checkPlace(const File& file, const std::string& folder)
{
    std::string real(PATH_MAX, '\0');
    const ssize_t n = readlink(descriptorPath(file.descriptor()).c_str(), real.data(), real.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= real.size()) return "where it lies cannot be told";
    real.resize(static_cast<std::size_t>(n));
    const std::string inside = folder.back() == '/' ? folder : folder + "/";
    if (real.compare(0, inside.size(), inside) != 0) return "it lies outside its bundle, at " + real;
    return "";
}

// A test's pause in a load (KELPORA_TEST_LOAD_PAUSE, a folder): the host makes
// the file 'reached' there, then waits up to a minute for the file 'awaited',
// so that a test can change the bundle at this very point.
void testPause(const char* reached, const char* awaited)
{
    const char* folder = std::getenv("KELPORA_TEST_LOAD_PAUSE");
    if (folder == nullptr || *folder == '\0') return;
    const std::string mark = std::string(folder) + "/" + reached, wanted = std::string(folder) + "/" + awaited;
    const int made = open(mark.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (made >= 0) close(made);
    struct stat info;
    for (int i = 0; i < 6000 && stat(wanted.c_str(), &info) != 0; ++i) usleep(10000);
}

}  // namespace

bool Plugin::loadLibrary()
{
    if (module_) return true;
    // A device is not opened at all (an open of one may act); what is opened
    // is looked at again, as it may have been swapped in between.
    struct stat info;
    if (stat(path_.c_str(), &info) != 0) loadError_ = unopened();
    else if (!S_ISREG(info.st_mode)) loadError_ = "it is not a file";
    else loadError_.clear();
    File file(loadError_.empty() ? path_ : std::string());
    if (loadError_.empty()) loadError_ = checkFile(file);
    if (loadError_.empty() && !folder_.empty()) loadError_ = checkPlace(file, folder_);
    if (loadError_.empty()) {
        testPause("checked", "load");
        // A bundle's module is loaded from the very file checked, through its
        // descriptor, which stays open while it is loaded: no other file can
        // take its place, and no later load can be given the same name.
        // Without a slash, dlopen would search the library path, not the current folder.
        const std::string name = !folder_.empty()                     ? descriptorPath(file.descriptor())
                                 : path_.find('/') == std::string::npos ? "./" + path_
                                                                        : path_;
        module_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        testPause("loaded", "compare");
        if (!module_) {
            loadError_ = dlerror();
            // In the user's words: the path given, not the descriptor's.
            for (std::size_t at = 0; name != path_ && (at = loadError_.find(name, at)) != std::string::npos;
                 at += path_.size())
                loadError_.replace(at, name.size(), path_);
        } else if (!folder_.empty()) {
            heldFile_ = file.release();
        }
    }
    return module_ != nullptr;
}

void Plugin::unloadLibrary()
{
    if (module_) dlclose(module_);
    module_ = nullptr;
    if (heldFile_ >= 0) close(static_cast<int>(heldFile_));
    heldFile_ = -1;
}

void* Plugin::symbol(const char* name) const { return module_ ? dlsym(module_, name) : nullptr; }

}  // namespace sim
