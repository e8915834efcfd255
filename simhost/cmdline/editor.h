// The host's own line editor, for keys typed at a terminal in raw mode, which
// neither edits nor shows them: the line is edited and shown as AutoCAD's
// command line does, and what the line ended with tells the host what to do.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "simhost/cmdline/keys.h"

namespace sim {

enum class LineEnd { Enter, Space, Escape, EndOfInput };

// The columns that UTF-8 text takes on a terminal, as the line editor counts them.
std::size_t textColumns(const std::string& utf8);

class LineEditor {
public:
    // Bytes as they come: waits for some (whileWaiting meanwhile) or, with
    // waitMs of 0 or more, at most that long and then may give none; false at
    // the end of input.
    using Read = std::function<bool(std::string& bytes, const std::function<void()>& whileWaiting, int waitMs)>;
    using Write = std::function<void(const std::string& bytes)>;

    // Where the line starts: the terminal's width in columns (0 when not
    // known) and the columns that stand before the line on its first row;
    // plain for a terminal that takes no escape sequence.
    struct Layout {
        std::size_t columns = 0, startColumn = 0;
        bool plain = false;
    };
    using Measure = std::function<Layout()>;

    // Without a width, the editor returns to the line's start through a saved
    // cursor place, which is right only while the screen does not scroll.
    LineEditor(Read read, Write write, Measure measure = {})
        : read_(std::move(read)), write_(std::move(write)), measure_(std::move(measure)) {}

    // Edits one line where the cursor stands until Enter, or a space when
    // spaceEnds; the line's bytes as typed. Esc and Ctrl+D (or the end of input
    // on an empty line) leave the line unread and wipe it off the screen. Up and
    // Down recall the lines ended before; Left, Right, Home, End, Backspace,
    // Delete, Ctrl+U and Ctrl+W edit; every other key that is no character is
    // dropped.
    LineEnd edit(std::string& line, bool spaceEnds, const std::function<void()>& whileWaiting);

private:
    LineEnd editKeys(std::string& line, bool spaceEnds, const std::function<void()>& whileWaiting);
    // Sends what the screen is to show, once per batch of keys: a pasted line goes out in one write.
    void flush();
    bool nextKey(Key& key, const std::function<void()>& whileWaiting);
    void insert(const std::string& character);
    // The characters from that one to the cursor.
    void erase(std::size_t from);
    void recall(std::size_t entry);
    void redraw();
    void wipe();
    // Moves from where the cursor stands to the line's start.
    void toLineStart();
    // The row (counted from the line's start) and column after the first count characters.
    struct Place {
        std::size_t row, column;
    };
    Place placeAfter(std::size_t count, bool moreFollow) const;
    // The columns of the first count characters.
    std::size_t columnsBefore(std::size_t count) const;
    LineEnd finish(std::string& line, LineEnd end);

    const Read read_;
    const Write write_;
    const Measure measure_;
    Layout layout_;        // of the line being edited; columns 0: by the saved place
    std::size_t row_ = 0;  // the cursor's row, counted from the line's start
    // On a plain terminal: the columns before the cursor, and those the line takes, as shown.
    std::size_t plainCursor_ = 0, plainShown_ = 0;
    std::string screen_;  // for the screen, not sent yet
    std::string unread_;  // read but not yet decoded from at_ on
    std::size_t at_ = 0;
    bool ended_ = false;
    std::vector<std::string> characters_;  // the line, one character's bytes each
    std::size_t cursor_ = 0;               // before characters_[cursor_]
    std::deque<std::string> history_;      // the lines ended, the latest last
    std::size_t recalled_ = 0;             // the entry shown; history_.size() for the line typed
    std::vector<std::string> typed_;       // the line typed, kept while an entry is shown
};

}  // namespace sim
