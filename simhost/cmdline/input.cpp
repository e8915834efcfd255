// Reading the command line: words, lines and the rest of a line, from the terminal,
// as lines that it edited (with keys that edit nothing more dropped) or as keys
// for the line editor; and the screen that shows them.
#include "simhost/cmdline/input.h"

#include "simhost/cmdline/keys.h"
#include "simhost/cmdline/terminal.h"
#include "simhost/text/text.h"

namespace sim {

void Screen::write(const std::wstring& text)
{
    if (text.empty()) return;
    // A host message ends its own line: text that starts a line itself, as the
    // plug-in's prompts and messages do, starts no second one after it.
    if (messageEnded_) {
        messageEnded_ = false;
        if (text[0] == L'\n') return write(text.substr(1));
    }
    // The Enter that ended an echoed input ends its line, unless what comes
    // next starts a line itself.
    if (inputLineOpen_ && text[0] != L'\n') put(L"\n");
    inputLineOpen_ = false;
    put(text);
}

void Screen::startLine()
{
    if (!atLineStart_) write(L"\n");
}

void Screen::line(const std::wstring& text)
{
    startLine();
    write(shown(text) + L"\n");
    messageEnded_ = true;
}

void Screen::echo(const std::wstring& text)
{
    if (text.empty()) return;
    put(shown(text));
    inputLineOpen_ = true;
    messageEnded_ = false;
}

void Screen::lineShown()
{
    atLineStart_ = false;
    messageEnded_ = false;
    inputLineOpen_ = true;
}

void Screen::typingShown()
{
    atLineStart_ = true;
    messageEnded_ = false;
    inputLineOpen_ = false;
}

void Screen::put(const std::wstring& text)
{
    terminal::write(toUtf8(text));
    atLineStart_ = text.back() == L'\n';
    const std::size_t newline = text.find_last_of(L"\r\n");
    lineSoFar_ = newline == std::wstring::npos ? lineSoFar_ + text : text.substr(newline + 1);
}

Input::Input(Screen& screen, Typing typing)
    : screen_(screen),
      typing_(typing),
      editor_(terminal::readKeys, [](const std::string& bytes) { terminal::write(bytes); },
              [this] {
                  return LineEditor::Layout{terminal::columns(), textColumns(toUtf8(screen_.lineSoFar())),
                                            terminal::dumb()};
              })
{
}

Token Input::command(const std::function<void()>& whileWaiting) { return word(whileWaiting, false); }

Token Input::word(const std::function<void()>& whileWaiting) { return word(whileWaiting, true); }

Token Input::word(const std::function<void()>& whileWaiting, bool spaceEnds)
{
    const Token::Kind filled = fill(whileWaiting, spaceEnds);
    if (filled != Token::Text) return {filled, L""};
    // The line is read from an offset, never shortened at its front, so that a
    // line of any length is split in one pass.
    const auto space = pending_.find(L' ', at_);
    if (space == std::wstring::npos) return take(remainder());
    std::wstring text = pending_.substr(at_, space - at_);
    at_ = space + 1;
    return take(std::move(text));
}

Token Input::line(const std::function<void()>& whileWaiting)
{
    const Token::Kind filled = fill(whileWaiting, false);
    if (filled != Token::Text) return {filled, L""};
    return take(remainder());
}

std::wstring Input::rest()
{
    if (!hasPending_) return L"";
    std::wstring text = remainder();
    if (typing_ == Typing::Echoed || !lastShown_) screen_.echo(L" " + text);
    return text;
}

std::wstring Input::remainder()
{
    hasPending_ = false;
    std::wstring text = at_ == 0 ? std::move(pending_) : pending_.substr(at_);
    pending_.clear();
    at_ = 0;
    return text;
}

Token::Kind Input::fill(const std::function<void()>& whileWaiting, bool spaceEnds)
{
    if (hasPending_) {
        fresh_ = false;
        return Token::Text;
    }
    std::string bytes;
    if (typing_ == Typing::Edited) {
        const LineEnd end = editor_.edit(bytes, spaceEnds, whileWaiting);
        if (end == LineEnd::Escape) return Token::Escape;
        if (end == LineEnd::EndOfInput) return Token::End;
        if (!bytes.empty()) screen_.lineShown();
        pending_ = fromUtf8(bytes);
    } else {
        if (!terminal::readLine(bytes, whileWaiting)) return Token::End;
        if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
        pending_ = fromUtf8(withoutKeySequences(bytes));
    }
    at_ = 0;
    hasPending_ = fresh_ = true;
    return Token::Text;
}

Token Input::take(std::wstring text)
{
    // A line typed at a console, or edited here, is on the screen already; the
    // rest of a line, taken at a later prompt, is not.
    lastShown_ = fresh_ && typing_ != Typing::Echoed;
    if (lastShown_ && typing_ == Typing::Shown) screen_.typingShown();
    if (text == L"\x1b") return {Token::Escape, L""};
    if (!lastShown_) screen_.echo(text);
    return {Token::Text, std::move(text)};
}

}  // namespace sim
