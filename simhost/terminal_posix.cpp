// Standard input and output outside Windows. There is no message loop to run
// while waiting, so a read simply blocks.
#include <unistd.h>

#include <cerrno>

#include "simhost/terminal.h"

namespace sim::terminal {
namespace {
std::string buffered;
bool ended = false;
}  // namespace

bool showsTyping() { return isatty(STDIN_FILENO) == 1; }

bool readLine(std::string& line, const std::function<void()>&)
{
    for (;;) {
        const auto end = buffered.find('\n');
        if (end != std::string::npos) {
            line = buffered.substr(0, end);
            buffered.erase(0, end + 1);
            return true;
        }
        if (ended) {
            if (buffered.empty()) return false;
            line.swap(buffered);  // a last line without its line end
            buffered.clear();
            return true;
        }
        char chunk[4096];
        const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ended = true;
        else buffered.append(chunk, static_cast<std::size_t>(n));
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

}  // namespace sim::terminal
