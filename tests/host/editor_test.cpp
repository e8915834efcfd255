// The host's line editor, fed by a terminal of chunks: what each line ends as,
// what the screen is sent, and what one line leaves to the next.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <vector>

#include "simhost/cmdline/editor.h"

namespace {

using sim::LineEnd;

// The input as the terminal reads it, chunk by chunk; an empty chunk is a wait
// in which nothing comes (the time after a lone Esc).
struct FakeTerminal {
    std::vector<std::string> chunks;
    std::size_t next = 0;
    std::string shown;
    sim::LineEditor::Layout layout{};

    sim::LineEditor editor()
    {
        return sim::LineEditor(
            [this](std::string& bytes, const std::function<void()>&, int waitMs) {
                bytes.clear();
                while (next < chunks.size() && chunks[next].empty() && waitMs < 0) ++next;
                if (next == chunks.size()) return false;
                bytes = chunks[next++];
                return true;
            },
            [this](const std::string& bytes) { shown += bytes; }, [this] { return layout; });
    }
};

std::string utf8(char32_t c)
{
    std::string out;
    if (c < 0x80) out += static_cast<char>(c);
    else if (c < 0x800) out += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
    else if (c < 0x10000)
        out += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                static_cast<char>(0x80 | (c & 0x3F))};
    else
        out += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
                static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    return out;
}

struct Edit {
    const char* what;
    std::vector<std::string> chunks;
    bool spaceEnds;
    std::string line;
    LineEnd end;
};

const Edit edits[] = {
    {"typed", {"abc\r"}, false, "abc", LineEnd::Enter},
    {"over two reads", {"ab", "c\n"}, false, "abc", LineEnd::Enter},
    {"Left, then typed", {"abc\x1b[D\x1b[DX\r"}, false, "aXbc", LineEnd::Enter},
    {"Home and Delete", {"abc\x1b[H\x1b[3~\r"}, false, "bc", LineEnd::Enter},
    {"Backspace, also at the start", {"abc\x1b[D\x7f\x7f\x7f\r"}, false, "c", LineEnd::Enter},
    {"Delete at the end", {"abc\x1b[3~\r"}, false, "abc", LineEnd::Enter},
    {"End, and Right at the end", {"abc\x1b[H\x1b[F\x1b[C!\r"}, false, "abc!", LineEnd::Enter},
    {"Up and Down with nothing to recall", {"ab\x1b[A\x1b[Bc\r"}, false, "abc", LineEnd::Enter},
    {"Ctrl+U: what is before the cursor", {"ab cd\x1b[D\x15X\r"}, false, "Xd", LineEnd::Enter},
    {"Ctrl+W: the word before the cursor, and the blanks after it",
     {"ab cd  \x17X\x1b[H\x17\r"}, false, "ab X", LineEnd::Enter},
    {"Ctrl+W twice", {"ab cd ef\x17\x17\r"}, false, "ab ", LineEnd::Enter},
    {"blanks kept", {"a b\r"}, false, "a b", LineEnd::Enter},
    {"a space ends", {"a b\r"}, true, "a", LineEnd::Space},
    {"a space ends the whole line", {"ab\x1b[D \r"}, true, "ab", LineEnd::Space},
    {"Esc alone", {"ab\x1b"}, false, "", LineEnd::Escape},
    {"Esc, nothing within the wait", {"ab\x1b", "", "[D\r"}, false, "", LineEnd::Escape},
    {"a key over two reads", {"ab\x1b", "[D", "X\r"}, false, "aXb", LineEnd::Enter},
    {"Esc then a key", {"ab\x1b" "c\r"}, false, "", LineEnd::Escape},
    {"Ctrl+D", {"ab\x04"}, false, "", LineEnd::EndOfInput},
    {"the end of input", {}, false, "", LineEnd::EndOfInput},
    {"a last line without its Enter", {"ab"}, false, "ab", LineEnd::Enter},
    {"keys that are no text", {"\t\x01" "a\x1b[15~\x1bOP\x1b[2~\xc2\x9b\x07\r"}, false, "a", LineEnd::Enter},
    {"a character over two reads", {"语\xe8", "\xa8\x80\r"}, false, "语言", LineEnd::Enter},
    {"two columns wide, edited whole", {"语言\x1b[D\x7f\r"}, false, "言", LineEnd::Enter},
    {"malformed bytes as typed", {"\xff" "a\xe8\r"}, false, "\xff" "a\xe8", LineEnd::Enter},
};

TEST(HostLineEditor, EachLineEndsAsItsKeysSay)
{
    for (const Edit& e : edits) {
        FakeTerminal terminal{e.chunks};
        sim::LineEditor editor = terminal.editor();
        std::string line = "left over";
        EXPECT_EQ(editor.edit(line, e.spaceEnds, {}), e.end) << e.what;
        if (e.end == LineEnd::Enter || e.end == LineEnd::Space) EXPECT_EQ(line, e.line) << e.what;
    }
}

// Each edit in turn on one editor: what it reads and how it ends.
struct Turn {
    bool spaceEnds;
    std::string line;
    LineEnd end;
};

struct Session {
    const char* what;
    std::vector<std::string> chunks;
    std::vector<Turn> turns;
};

const Session sessions[] = {
    {"Up recalls the lines before, latest first; Down goes back",
     {"one\r", "two\r", "\x1b[A\x1b[A\r", "\x1b[A\x1b[A\x1b[A\x1b[B\r", "\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\r"},
     {{false, "one", LineEnd::Enter}, {false, "two", LineEnd::Enter}, {false, "one", LineEnd::Enter},
      {false, "two", LineEnd::Enter}, {false, "one", LineEnd::Enter}}},
    {"Down past the latest brings back the line being typed, edits and all",
     {"old\r", "ne\x1b[A\x1b[D\x1b[B" "w\r"},
     {{false, "old", LineEnd::Enter}, {false, "new", LineEnd::Enter}}},
    {"a recalled line is edited like a typed one",
     {"abc\r", "\x1b[A\x1b[H\x1b[3~X\r"},
     {{false, "abc", LineEnd::Enter}, {false, "Xbc", LineEnd::Enter}}},
    {"a line twice in a row is kept once; an empty one not at all",
     {"a\r", "b\r", "b\r", "\r", "\x1b[A\x1b[A\r"},
     {{false, "a", LineEnd::Enter}, {false, "b", LineEnd::Enter}, {false, "b", LineEnd::Enter},
      {false, "", LineEnd::Enter}, {false, "a", LineEnd::Enter}}},
    {"an answer ended by a space is recalled too",
     {"lang r\r", "\x1b[A\x1b[A\r"},
     {{true, "lang", LineEnd::Space}, {true, "r", LineEnd::Enter}, {false, "lang", LineEnd::Enter}}},
    {"what follows the key that ended a line is the next line's",
     {"a\r\nb\x1b" "c\r"},
     {{false, "a", LineEnd::Enter}, {false, "", LineEnd::Escape}, {false, "c", LineEnd::Enter}}},
    {"Ctrl+D ends the input for good",
     {"x\x04y\r", "z\r"},
     {{false, "", LineEnd::EndOfInput}, {false, "", LineEnd::EndOfInput}}},
};

TEST(HostLineEditor, LinesFollowOneAnother)
{
    for (const Session& s : sessions) {
        FakeTerminal terminal{s.chunks};
        sim::LineEditor editor = terminal.editor();
        for (std::size_t i = 0; i < s.turns.size(); ++i) {
            std::string line;
            EXPECT_EQ(editor.edit(line, s.turns[i].spaceEnds, {}), s.turns[i].end) << s.what << ", line " << i;
            EXPECT_EQ(line, s.turns[i].line) << s.what << ", line " << i;
        }
    }
}

TEST(HostLineEditor, TheScreenIsSentNoKeyAsTyped)
{
    // Every key that edits or is no text, and a malformed byte.
    FakeTerminal terminal{{"a\t\x01\x07\x0c\x1b[15~\x1bOP\xc2\x9b\x1b[D\x1b[3~b\x7f\x1b[H\x1b[F\xff\x1b[A\x1b[B\r"}};
    sim::LineEditor editor = terminal.editor();
    std::string line;
    editor.edit(line, false, {});
    // What is left once the editor's own sequences are taken out: DECSC, DECRC, erase below.
    std::string rest = terminal.shown;
    for (const std::string own : {"\x1b" "7", "\x1b" "8", "\x1b[J"})
        for (std::size_t at; (at = rest.find(own)) != std::string::npos;) rest.erase(at, own.size());
    for (const char c : rest)
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == '\x7f') << "control " << int(c) << " in " << rest;
    EXPECT_EQ(rest.find('\xff'), std::string::npos) << "a malformed byte is shown as U+FFFD";
    EXPECT_NE(rest.find("\xef\xbf\xbd"), std::string::npos);
}

// Every character the C library can print takes the columns its wcwidth
// gives, as a terminal shows it: both sides of every line of the table.
TEST(HostLineEditor, EachCharacterTakesTheColumnsOfTheCLibrary)
{
    const char* before = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = before ? before : "C";
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    std::size_t differ = 0;
    std::string first;
    for (char32_t c = 0x20; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const int expected = wcwidth(static_cast<wchar_t>(c));
        if (expected < 0) continue;  // not printable: no terminal shows it
        if (sim::textColumns(utf8(c)) == static_cast<std::size_t>(expected)) continue;
        if (differ++ < 8) first += " U+" + std::to_string(c) + "=" + std::to_string(expected);
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    EXPECT_EQ(differ, 0u) << "characters whose columns are not wcwidth's, the first (decimal):" << first;
    // The ones a user sees most, by name.
    const std::pair<const char*, std::size_t> named[] = {
        {"\xf0\x9f\x9a\x80", 2}, {"\xe2\x9a\xa1", 2}, {"\xe2\x8c\x9a", 2}, {"\xe8\xaf\xad", 2}, {"a", 1},
        {"e\xcc\x81", 1}, {"\xc2\xad", 1}, {"\xe2\x80\x8b", 0}, {"\xe2\x9a\xa0", 1}, {"\xe2\x8c\x99", 1}};
    for (const auto& [text, columns] : named) EXPECT_EQ(sim::textColumns(text), columns) << text;
}

// Edits on a terminal that takes no escape sequence (TERM=dumb): none is
// sent, and what the terminal then shows, by backspaces and blanks, is the line.
struct Plain {
    const char* what;
    std::string keys;
    std::string line;
};

const Plain plains[] = {
    {"typed", "abc\r", "abc"},
    {"Left, Home and End, then typed", "abc\x1b[D\x1b[DX\x1b[HY\x1b[FZ\r", "YaXbcZ"},
    {"Backspace and Delete", "abcd\x1b[D\x1b[D\x7f\x1b[3~\r", "ad"},
    {"Ctrl+U and Ctrl+W", "ab cd ef\x17\x1b[D\x15X\r", "X "},
    {"two columns wide", "\xf0\x9f\x9a\x80\xf0\x9f\x9a\x80\xe8\xaf\xad\x1b[HX\x1b[C\x7f\r", "X\xf0\x9f\x9a\x80\xe8\xaf\xad"},
    {"Up recalls, Esc wipes", "\x1b[A\x1b", ""},
};

// What a terminal shows after the bytes, one row: backspace goes left, the rest is drawn.
std::vector<std::string> cellsShown(const std::string& bytes, std::size_t& cursor)
{
    std::vector<std::string> cells;
    cursor = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        if (bytes[at] == '\b') {
            if (cursor > 0) --cursor;
            ++at;
            continue;
        }
        std::size_t n = 1;
        while (at + n < bytes.size() && (static_cast<unsigned char>(bytes[at + n]) & 0xC0) == 0x80) ++n;
        const std::string character = bytes.substr(at, n);
        const std::size_t width = sim::textColumns(character);
        cells.resize(std::max(cells.size(), cursor + width));
        cells[cursor] = character;
        if (width == 2) cells[cursor + 1] = "";
        cursor += width;
        at += n;
    }
    return cells;
}

TEST(HostLineEditor, APlainTerminalGetsNoEscapeSequence)
{
    for (const Plain& p : plains) {
        FakeTerminal terminal{{"up\r", p.keys}};
        terminal.layout = {100, 0, true};
        sim::LineEditor editor = terminal.editor();
        std::string line;
        editor.edit(line, false, {});
        terminal.shown.clear();
        editor.edit(line, false, {});
        EXPECT_EQ(terminal.shown.find('\x1b'), std::string::npos) << p.what;
        if (p.keys.back() == '\r') EXPECT_EQ(line, p.line) << p.what;
        std::size_t cursor;
        std::string seen;
        for (const std::string& cell : cellsShown(terminal.shown, cursor)) seen += cell == " " ? "" : cell;
        // Blanks drawn over what is gone are no part of the line.
        std::string expected = p.line;
        expected.erase(std::remove(expected.begin(), expected.end(), ' '), expected.end());
        EXPECT_EQ(seen, expected) << p.what;
        EXPECT_EQ(cursor, sim::textColumns(p.line)) << p.what << ": the cursor is not at the line's end";
    }
}

}  // namespace
