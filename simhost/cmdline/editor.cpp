// The line editor. The screen is redrawn from the line's start. When the
// terminal's width is known, the editor works out where each character stands
// (by the columns the terminal gives each character) and moves there by
// relative steps, which stay right when a line wider than the terminal
// scrolls the screen on the bottom row. Otherwise the terminal saves the start
// (DECSC) and returns to it (DECRC), which is right only while the screen does
// not scroll under the line. A terminal that takes no escape sequence (TERM=dumb)
// gets none: the cursor goes back by backspaces and forward by the characters
// themselves, within one row.
#include "simhost/cmdline/editor.h"

#include <algorithm>
#include <iterator>

#include "simhost/text/text.h"

namespace sim {
namespace {
const char saveStart[] = "\x1b" "7";
// Saved again at once: a few terminals keep a stack of saved places, which a
// return takes the top of (pyte's emulator does).
const char toStart[] = "\x1b" "8" "\x1b" "7";
const char clearBelow[] = "\x1b[J";

// A terminal sends a key's bytes at once; a lone ESC that nothing follows
// within this time is the Esc key, not the start of a sequence.
constexpr int keyRestMs = 100;

// The lines Up and Down recall: enough for a session at the keyboard, bounded
// for one of any length.
constexpr std::size_t historyKept = 500;

struct Range {
    char32_t first, last;
};
#include "simhost/cmdline/widths.inc"

bool within(const Range* begin, const Range* end, char32_t c)
{
    const Range* at = std::upper_bound(begin, end, c, [](char32_t value, const Range& r) { return value < r.first; });
    return at != begin && c <= at[-1].last;
}

// The columns a character takes as the terminal counts them (the C library's
// wcwidth; the Windows host has none, so both hosts take the table the build
// makes from Unicode's data), one for malformed bytes, shown as U+FFFD.
std::size_t columnsOf(const std::string& character)
{
    const auto* b = reinterpret_cast<const unsigned char*>(character.data());
    char32_t c = 0xFFFD;
    if (character.size() == 1) c = b[0];
    else if (character.size() == 2 && (b[0] & 0xE0) == 0xC0) c = (b[0] & 0x1Fu) << 6 | (b[1] & 0x3Fu);
    else if (character.size() == 3 && (b[0] & 0xF0) == 0xE0) c = (b[0] & 0x0Fu) << 12 | (b[1] & 0x3Fu) << 6 | (b[2] & 0x3Fu);
    else if (character.size() == 4 && (b[0] & 0xF8) == 0xF0)
        c = (b[0] & 0x07u) << 18 | (b[1] & 0x3Fu) << 12 | (b[2] & 0x3Fu) << 6 | (b[3] & 0x3Fu);
    if (within(std::begin(zeroColumns), std::end(zeroColumns), c)) return 0;
    if (within(std::begin(twoColumns), std::end(twoColumns), c)) return 2;
    return 1;
}

std::string steps(std::size_t count, char direction)
{
    return count == 0 ? "" : "\x1b[" + std::to_string(count) + direction;
}

// A character as the screen shows it: malformed bytes as U+FFFD.
std::string shown(const std::string& character) { return toUtf8(fromUtf8(character)); }

// The first count characters of a line as the screen shows them.
std::string shown(const std::vector<std::string>& characters, std::size_t count)
{
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) bytes += shown(characters[i]);
    return bytes;
}

std::vector<std::string> charactersOf(const std::string& line)
{
    std::vector<std::string> out;
    Key key;
    for (std::size_t at = 0; at < line.size();) {
        at += decodeKey(line, at, true, key);
        out.push_back(key.text);
    }
    return out;
}
}  // namespace

std::size_t textColumns(const std::string& utf8)
{
    std::size_t columns = 0;
    for (const std::string& character : charactersOf(utf8)) columns += columnsOf(shown(character));
    return columns;
}

bool LineEditor::nextKey(Key& key, const std::function<void()>& whileWaiting)
{
    bool waited = false;
    for (;;) {
        if (at_ < unread_.size()) {
            if (const std::size_t n = decodeKey(unread_, at_, waited || ended_, key)) {
                at_ += n;
                return true;
            }
            // The bytes end inside a key: the rest comes with it, or it is all there is.
            unread_.erase(0, at_);
            at_ = 0;
            std::string more;
            flush();
            if (!read_(more, {}, keyRestMs)) ended_ = true;
            waited = more.empty();
            unread_ += more;
            continue;
        }
        if (ended_) return false;
        unread_.clear();
        at_ = 0;
        flush();
        if (!read_(unread_, whileWaiting, -1)) ended_ = true;
    }
}

LineEnd LineEditor::edit(std::string& line, bool spaceEnds, const std::function<void()>& whileWaiting)
{
    const LineEnd end = editKeys(line, spaceEnds, whileWaiting);
    flush();
    return end;
}

void LineEditor::flush()
{
    if (screen_.empty()) return;
    write_(screen_);
    screen_.clear();
}

LineEnd LineEditor::editKeys(std::string& line, bool spaceEnds, const std::function<void()>& whileWaiting)
{
    characters_.clear();
    cursor_ = 0;
    recalled_ = history_.size();
    row_ = 0;
    layout_ = measure_ ? measure_() : Layout{};
    plainCursor_ = plainShown_ = 0;
    if (layout_.plain) layout_.columns = 0;
    else if (layout_.columns == 0) screen_ += saveStart;
    // A prompt that fills its last row to the end: the line starts on the next.
    else if (layout_.startColumn != 0 && layout_.startColumn % layout_.columns == 0) screen_ += "\r\n";
    if (layout_.columns != 0) layout_.startColumn %= layout_.columns;
    Key key;
    for (;;) {
        if (!nextKey(key, whileWaiting)) {
            if (characters_.empty()) return LineEnd::EndOfInput;
            return finish(line, LineEnd::Enter);  // a last line without its line end, as piped input has
        }
        switch (key.kind) {
        case Key::Text:
            if (spaceEnds && key.text == " ") return finish(line, LineEnd::Space);
            insert(key.text);
            break;
        case Key::Enter: return finish(line, LineEnd::Enter);
        case Key::Escape: wipe(); return LineEnd::Escape;
        case Key::EndOfInput:
            // As the end of input, for good: what is typed after it goes unread.
            ended_ = true;
            unread_.clear();
            at_ = 0;
            wipe();
            return LineEnd::EndOfInput;
        case Key::Backspace:
            if (cursor_ == 0) break;
            characters_.erase(characters_.begin() + static_cast<std::ptrdiff_t>(--cursor_));
            redraw();
            break;
        case Key::Delete:
            if (cursor_ == characters_.size()) break;
            characters_.erase(characters_.begin() + static_cast<std::ptrdiff_t>(cursor_));
            redraw();
            break;
        case Key::EraseLine: erase(0); break;
        case Key::EraseWord: {
            // The blanks before the cursor, then the word before them.
            std::size_t from = cursor_;
            while (from > 0 && characters_[from - 1] == " ") --from;
            while (from > 0 && characters_[from - 1] != " ") --from;
            erase(from);
            break;
        }
        case Key::Left:
            if (cursor_ > 0) --cursor_, redraw();
            break;
        case Key::Right:
            if (cursor_ < characters_.size()) ++cursor_, redraw();
            break;
        case Key::Home: cursor_ = 0, redraw(); break;
        case Key::End: cursor_ = characters_.size(), redraw(); break;
        case Key::Up:
            if (recalled_ > 0) recall(recalled_ - 1);
            break;
        case Key::Down:
            if (recalled_ < history_.size()) recall(recalled_ + 1);
            break;
        case Key::Ignored: break;
        }
    }
}

void LineEditor::insert(const std::string& character)
{
    characters_.insert(characters_.begin() + static_cast<std::ptrdiff_t>(cursor_), character);
    if (++cursor_ != characters_.size()) return redraw();
    screen_ += shown(character);  // typed at the end, as most is
    if (layout_.plain) plainCursor_ = plainShown_ = plainCursor_ + columnsOf(shown(character));
    if (layout_.columns != 0) row_ = placeAfter(cursor_, false).row;
}

void LineEditor::erase(std::size_t from)
{
    if (from == cursor_) return;
    characters_.erase(characters_.begin() + static_cast<std::ptrdiff_t>(from),
                      characters_.begin() + static_cast<std::ptrdiff_t>(cursor_));
    cursor_ = from;
    redraw();
}

void LineEditor::recall(std::size_t entry)
{
    if (recalled_ == history_.size()) typed_ = characters_;
    recalled_ = entry;
    characters_ = entry == history_.size() ? typed_ : charactersOf(history_[entry]);
    cursor_ = characters_.size();
    redraw();
}

LineEditor::Place LineEditor::placeAfter(std::size_t count, bool moreFollow) const
{
    // As terminals wrap: a row filled to its last column leaves the cursor
    // there until the next character, which goes to the next row; a wide
    // character that does not fit in what is left of a row goes there whole.
    Place at{0, layout_.startColumn};
    const std::size_t width = layout_.columns;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t w = columnsOf(shown(characters_[i]));
        if (at.column + w > width) at = {at.row + 1, 0};
        at.column += w;
    }
    // Before a character that follows, the cursor stands where it will be drawn.
    if (moreFollow && at.column + columnsOf(shown(characters_[count])) > width) at = {at.row + 1, 0};
    return at;
}

void LineEditor::toLineStart()
{
    screen_ += steps(row_, 'A') + "\r" + steps(layout_.startColumn, 'C');
    row_ = 0;
}

std::size_t LineEditor::columnsBefore(std::size_t count) const
{
    std::size_t columns = 0;
    for (std::size_t i = 0; i < count; ++i) columns += columnsOf(shown(characters_[i]));
    return columns;
}

void LineEditor::redraw()
{
    if (layout_.plain) {
        // Back to the start, the line over what was shown, blanks over what is left of that, back to the cursor.
        const std::size_t end = columnsBefore(characters_.size()), cursor = columnsBefore(cursor_);
        const std::size_t blanks = plainShown_ > end ? plainShown_ - end : 0;
        screen_ += std::string(plainCursor_, '\b') + shown(characters_, characters_.size()) + std::string(blanks, ' ') +
                   std::string(blanks + end - cursor, '\b');
        plainCursor_ = cursor;
        plainShown_ = end;
        return;
    }
    if (layout_.columns == 0) {
        screen_ += toStart + shown(characters_, characters_.size()) + clearBelow + toStart + shown(characters_, cursor_);
        return;
    }
    toLineStart();
    screen_ += shown(characters_, characters_.size()) + clearBelow;
    const Place end = placeAfter(characters_.size(), false);
    row_ = end.row;
    if (cursor_ == characters_.size()) return;
    const Place cursor = placeAfter(cursor_, true);
    screen_ += steps(end.row - cursor.row, 'A') + "\r" + steps(cursor.column, 'C');
    row_ = cursor.row;
}

void LineEditor::wipe()
{
    if (layout_.plain) {
        screen_ += std::string(plainCursor_, '\b') + std::string(plainShown_, ' ') + std::string(plainShown_, '\b');
        return;
    }
    if (layout_.columns == 0) {
        screen_ += std::string(toStart) + clearBelow;
        return;
    }
    toLineStart();
    screen_ += clearBelow;
}

LineEnd LineEditor::finish(std::string& line, LineEnd end)
{
    if (cursor_ != characters_.size() && layout_.plain)
        for (std::size_t i = cursor_; i < characters_.size(); ++i) screen_ += shown(characters_[i]);
    else if (cursor_ != characters_.size() && layout_.columns == 0)
        screen_ += toStart + shown(characters_, characters_.size());
    if (cursor_ != characters_.size() && layout_.columns != 0) {
        toLineStart();
        screen_ += shown(characters_, characters_.size());
    }
    line.clear();
    for (const std::string& character : characters_) line += character;
    if (!line.empty() && (history_.empty() || history_.back() != line)) {
        history_.push_back(line);
        if (history_.size() > historyKept) history_.pop_front();
    }
    return end;
}

}  // namespace sim
