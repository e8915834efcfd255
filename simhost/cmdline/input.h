// What the simulated host's command line shows and reads.
//
// Input follows the AutoCAD command line: a space ends a command name or an
// answer as Enter does, and what follows it on the line is the next input; host
// commands take the rest of their line as arguments. Input that is neither
// typed at a console nor edited by the host is echoed, so that the output reads
// as the command history; an edited line is on the screen as typed, and so the
// same history shows.
#pragma once

#include <functional>
#include <string>

#include "simhost/cmdline/editor.h"

namespace sim {

// How what is typed reaches the screen.
enum class Typing {
    Echoed,  // not typed at a console: the host echoes what it reads
    Shown,   // a console edits and shows each line, Enter included
    Edited,  // the keys of a terminal in raw mode: the host edits each line and shows it
};

// The plug-in's text passes unchanged; the host's own messages each stand on
// a line of their own.
class Screen {
public:
    void write(const std::wstring& text);
    // Starts a new line unless at the start of one.
    void startLine();
    // A host message on a line of its own.
    void line(const std::wstring& text);
    // Input that the screen does not show yet.
    void echo(const std::wstring& text);
    // The line editor has shown a line; the cursor stands at its end.
    void lineShown();
    // The console has shown what the user typed, and the Enter that ended it.
    void typingShown();
    // What stands on the present line before the cursor, as written.
    const std::wstring& lineSoFar() const { return lineSoFar_; }

private:
    void put(const std::wstring& text);
    bool atLineStart_ = true;
    bool inputLineOpen_ = false;
    bool messageEnded_ = false;  // the last output was a host message, its line ended
    std::wstring lineSoFar_;
};

struct Token {
    enum Kind { Text, Escape, End } kind;
    std::wstring text;
};

class Input {
public:
    Input(Screen& screen, Typing typing);

    // At "Command: ", the command name: up to a space or the end of the line,
    // the rest of which holds a host command's arguments; a line typed at a
    // terminal that the host edits ends only at Enter. While no line has come,
    // whileWaiting runs every few milliseconds.
    Token command(const std::function<void()>& whileWaiting);
    // One answer: up to a space or the end of the line; typed at a terminal
    // that the host edits, a space ends it at once. whileWaiting as for command.
    Token word(const std::function<void()>& whileWaiting);
    // A whole line: the answer to a prompt that takes blanks.
    Token line(const std::function<void()>& whileWaiting);
    // What is left of the line: the arguments of a host command.
    std::wstring rest();
    // Whether the host edits each line itself (a terminal in raw mode) or reads whole lines.
    bool edits() const { return typing_ == Typing::Edited; }

private:
    Token word(const std::function<void()>& whileWaiting, bool spaceEnds);
    // Text when a line is pending; Escape and End as they ended an edited line.
    Token::Kind fill(const std::function<void()>& whileWaiting, bool spaceEnds);
    Token take(std::wstring text);
    // The rest of the line from the offset, which then is all taken.
    std::wstring remainder();

    Screen& screen_;
    const Typing typing_;
    LineEditor editor_;
    std::wstring pending_;    // the line last read; what is left of it starts at at_
    std::size_t at_ = 0;
    bool hasPending_ = false;
    bool fresh_ = false;      // pending_ is the whole line, just read
    bool lastShown_ = false;  // the last word was on the screen already
};

}  // namespace sim
