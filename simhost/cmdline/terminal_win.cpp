// Standard input and output in the Windows host. Input is read on a thread of
// its own, so that the main thread can run the message loop while it waits;
// only the main thread ever calls the plug-in. A console is read and written in
// UTF-16, anything else as UTF-8 bytes.
#include <deque>

#include "simhost/cmdline/terminal.h"
#include "platform/win.h"

namespace sim::terminal {
namespace {

bool isConsole(HANDLE handle)
{
    DWORD mode;
    return GetConsoleMode(handle, &mode) != 0;
}

std::string utf8(const wchar_t* text, int count)
{
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, count, nullptr, 0, nullptr, nullptr);
    std::string out(bytes > 0 ? bytes : 0, '\0');
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, count, out.data(), bytes, nullptr, nullptr);
    return out;
}

class Reader {
public:
    Reader() : input_(GetStdHandle(STD_INPUT_HANDLE)), console_(isConsole(input_))
    {
        InitializeCriticalSection(&lock_);
        ready_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }

    bool console() const { return console_; }

    // The next line or, with keys, all the bytes read so far; the first call
    // starts the reading thread, which then splits lines or not. waitMs as readKeys.
    bool next(std::string& out, const std::function<void()>& whileWaiting, bool keys, int waitMs)
    {
        if (!started_) {
            started_ = true;
            keys_ = keys;
            CloseHandle(CreateThread(nullptr, 0, &Reader::loop, this, 0, nullptr));
        }
        const DWORD startMs = GetTickCount();
        for (;;) {
            EnterCriticalSection(&lock_);
            const bool have = !lines_.empty(), ended = ended_;
            if (have) {
                out = std::move(lines_.front());
                lines_.pop_front();
            }
            while (keys_ && !lines_.empty()) {
                out += lines_.front();
                lines_.pop_front();
            }
            LeaveCriticalSection(&lock_);
            if (have) return true;
            if (ended) return false;
            if (waitMs >= 0) {
                const DWORD waitedMs = GetTickCount() - startMs;
                if (waitedMs >= static_cast<DWORD>(waitMs)) {
                    out.clear();
                    return true;
                }
                WaitForSingleObject(ready_, static_cast<DWORD>(waitMs) - waitedMs);
            } else if (!whileWaiting) {
                WaitForSingleObject(ready_, INFINITE);
            } else if (MsgWaitForMultipleObjects(1, &ready_, FALSE, 20, QS_ALLINPUT) != WAIT_OBJECT_0) {
                whileWaiting();
            }
        }
    }

private:
    static DWORD WINAPI loop(void* self)
    {
        static_cast<Reader*>(self)->read();
        return 0;
    }

    bool readChunk(std::string& chunk)
    {
        DWORD count = 0;
        if (console_) {
            wchar_t buffer[1024];
            if (!ReadConsoleW(input_, buffer, static_cast<DWORD>(countOf(buffer)), &count, nullptr) || count == 0)
                return false;
            chunk = utf8(buffer, static_cast<int>(count));
            // Ctrl+Z then Enter ends console input.
            return chunk.rfind("\x1a", 0) != 0;
        }
        char buffer[65536];
        if (!ReadFile(input_, buffer, sizeof buffer, &count, nullptr) || count == 0) return false;
        chunk.assign(buffer, count);
        return true;
    }

    void read()
    {
        // Only each new chunk is searched for line ends, and what precedes the
        // last one is cut off once: a long line costs its length, not its square.
        std::string partial, chunk;
        while (readChunk(chunk)) {
            if (keys_) {
                EnterCriticalSection(&lock_);
                lines_.push_back(std::move(chunk));
                LeaveCriticalSection(&lock_);
                SetEvent(ready_);
                continue;
            }
            std::size_t start = 0, searched = partial.size();
            partial += chunk;
            EnterCriticalSection(&lock_);
            for (auto end = partial.find('\n', searched); end != std::string::npos; end = partial.find('\n', start)) {
                lines_.push_back(partial.substr(start, end - start));
                start = end + 1;
            }
            LeaveCriticalSection(&lock_);
            partial.erase(0, start);
            SetEvent(ready_);
        }
        EnterCriticalSection(&lock_);
        if (!partial.empty()) lines_.push_back(partial);  // a last line without its line end
        ended_ = true;
        LeaveCriticalSection(&lock_);
        SetEvent(ready_);
        // Parked until the process ends, as a thread blocked in ReadFile would
        // be. Under Wine a thread that ends on its own as the host ends was
        // seen to take the whole process down with it now and then, exit code
        // 1 ("nested exception on signal stack") or a segmentation fault in
        // place of the host's; a waiting thread just goes with the process.
        for (;;) Sleep(INFINITE);
    }

    const HANDLE input_;
    const bool console_;
    CRITICAL_SECTION lock_;
    HANDLE ready_;
    std::deque<std::string> lines_;  // with keys_, the chunks as read
    bool ended_ = false;
    bool started_ = false;
    bool keys_ = false;  // set before the thread starts
};

Reader& reader()
{
    static Reader instance;
    return instance;
}

}  // namespace

bool showsTyping() { return reader().console(); }

bool readLine(std::string& line, const std::function<void()>& whileWaiting)
{
    return reader().next(line, whileWaiting, false, -1);
}

bool readKeys(std::string& bytes, const std::function<void()>& whileWaiting, int waitMs)
{
    return reader().next(bytes, whileWaiting, true, waitMs);
}

void write(const std::string& utf8Text)
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (isConsole(output)) {
        const int count = MultiByteToWideChar(CP_UTF8, 0, utf8Text.data(), static_cast<int>(utf8Text.size()), nullptr, 0);
        std::wstring text(count, L'\0');
        MultiByteToWideChar(CP_UTF8, 0, utf8Text.data(), static_cast<int>(utf8Text.size()), text.data(), count);
        DWORD written;
        WriteConsoleW(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    std::size_t done = 0;
    while (done < utf8Text.size()) {
        DWORD written = 0;
        if (!WriteFile(output, utf8Text.data() + done, static_cast<DWORD>(utf8Text.size() - done), &written, nullptr) ||
            written == 0)
            return;
        done += written;
    }
}

// Output to a pipe (as scripts/demo has it) has no width: the terminal's
// then comes in KELPORA_TERMINAL_COLUMNS.
std::size_t columns()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
    char text[16];
    const DWORD length = GetEnvironmentVariableA("KELPORA_TERMINAL_COLUMNS", text, sizeof text);
    if (length == 0 || length >= sizeof text) return 0;
    std::size_t value = 0;
    for (DWORD i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9' || value > 100000) return 0;
        value = value * 10 + static_cast<std::size_t>(text[i] - '0');
    }
    return value;
}

// Wine hands the host the environment of the terminal it runs on.
bool dumb()
{
    char text[8];
    const DWORD length = GetEnvironmentVariableA("TERM", text, sizeof text);
    return length == 4 && std::string(text, length) == "dumb";
}

}  // namespace sim::terminal
