// Standard input and output outside Windows. There is no message loop to run
// while waiting, so a read simply blocks.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "simhost/cmdline/terminal.h"

namespace sim::terminal {
namespace {
std::string buffered;
std::size_t start = 0;     // where the next line begins
std::size_t searched = 0;  // no line end between start and this offset
bool ended = false;
}  // namespace

bool showsTyping() { return isatty(STDIN_FILENO) == 1; }

bool readLine(std::string& line, const std::function<void()>&)
{
    for (;;) {
        // Lines are taken from an offset and only the bytes not searched yet are
        // searched: input of any length costs its length, not its square.
        const auto end = buffered.find('\n', searched);
        if (end != std::string::npos) {
            line.assign(buffered, start, end - start);
            start = searched = end + 1;
            return true;
        }
        buffered.erase(0, start);
        start = 0;
        searched = buffered.size();
        if (ended) {
            if (buffered.empty()) return false;
            line.swap(buffered);  // a last line without its line end
            buffered.clear();
            searched = 0;
            return true;
        }
        char chunk[65536];
        const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ended = true;
        else buffered.append(chunk, static_cast<std::size_t>(n));
    }
}

bool readKeys(std::string& bytes, const std::function<void()>&, int waitMs)
{
    bytes.clear();
    if (ended) return false;
    if (waitMs >= 0) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        int ready;
        while ((ready = poll(&input, 1, waitMs)) < 0 && errno == EINTR) {
        }
        if (ready == 0) return true;
    }
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ended = true;
            return false;
        }
        bytes.assign(chunk, static_cast<std::size_t>(n));
        return true;
    }
}

void write(const std::string& utf8)
{
    std::size_t done = 0;
    while (done < utf8.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, utf8.data() + done, utf8.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

std::size_t columns()
{
    struct winsize size {};
    return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

bool dumb()
{
    const char* term = std::getenv("TERM");
    return term && std::strcmp(term, "dumb") == 0;
}

}  // namespace sim::terminal
