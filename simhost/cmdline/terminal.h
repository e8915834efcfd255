// The simulated host's standard input and output, as UTF-8 bytes.
#pragma once

#include <functional>
#include <string>

namespace sim::terminal {

// True when the input is typed at a console that shows it, Enter included.
bool showsTyping();

// Reads one line without its line end; false at the end of input. While no
// line has come, whileWaiting (if given) runs every few milliseconds.
bool readLine(std::string& line, const std::function<void()>& whileWaiting);

// The bytes of keys as they come, for a host that edits its lines itself (one
// run reads either lines or keys): waits for some (whileWaiting meanwhile, as
// readLine) or, with waitMs of 0 or more, at most that long, and then may give
// none. False at the end of input.
bool readKeys(std::string& bytes, const std::function<void()>& whileWaiting, int waitMs);

void write(const std::string& utf8);

// The width of the terminal that output goes to, in columns; 0 when it is none or cannot tell.
std::size_t columns();

// Whether the terminal takes no escape sequence at all (TERM=dumb).
bool dumb();

}  // namespace sim::terminal
