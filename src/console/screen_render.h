// Turning the screen model into bytes: the text form for logs and pipes,
// and ECMA-48 updates for a real terminal. Nothing here touches a device.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/screen.h"

namespace quilmet::console {

// A fixed buffer of output bytes; whoever owns it empties it when full.
struct OutputBuffer {
    std::array<char, 1 << 16> bytes{};
    std::size_t size = 0;

    bool Fits(std::size_t count) const { return size + count <= bytes.size(); }
    void Append(std::string_view text) {
        for (char c : text) bytes[size++] = c;
    }
    std::string_view View() const { return {bytes.data(), size}; }
};

// What the terminal is known to show, so that an update sends only changes.
struct TerminalView {
    Screen shown;
    bool drawn = false;       // nothing of ours is on the terminal yet
    int attribute = -1;       // attribute of the terminal's current SGR state, -1 unknown
    int column = 0, row = 0;  // where the terminal's cursor is, 0 unknown
    int cursorVisible = -1;   // -1 unknown
    int rows = kScreenRows;   // the model's rows the terminal has room for
    // Rows (bit row - 1) whose cells the terminal is not known to show,
    // after an update that was cut short: they are sent whole.
    std::uint32_t unknownRows = 0;
    // The rows that the next update covers; the others wait for a later
    // one. After a stop the status rows go first.
    int updateFrom = 1, updateTo = kScreenRows;
};

// After an update that did not reach the terminal whole: nothing of what
// the view says is shown is certain any more, but nothing is cleared.
void ForgetShownCells(TerminalView& view);

// The walk over the cells that an update brings to the terminal: those that
// differ from what `view` shows (every one until it is drawn, and every one
// of a row it is not known to show), row by row, within the rows it has room
// for and the rows the update covers. Each cell given is taken as shown.
struct CellWalk {
    int index = -1;         // of the next cell to look at, in screen.cells; -1 before the first
    bool rowKnown = false;  // whether the terminal is known to show the current row
};
// The next such cell, its 1-based `column` and `row`; false past the last.
bool NextChangedCell(const Screen& screen, TerminalView& view, CellWalk& walk, int& column,
                     int& row);

// One row of the text form: 80 cells as UTF-8, trailing blanks removed, no
// newline. `out` needs room for 240 bytes; returns the length.
std::size_t RenderTextRow(const Screen& screen, int row, char* out);
// The whole text form: rows 1 to 25 with a newline each, trailing empty rows
// left out.
void RenderTextForm(const Screen& screen, OutputBuffer& out);

// Brings the terminal from what `view` says it shows to `screen`: changed
// cells, then the cursor. With `colour` false no colour is ever set. Returns
// false, having sent nothing, when `out` has no room for the largest update.
bool RenderTerminalUpdate(const Screen& screen, bool colour, TerminalView& view, OutputBuffer& out);
// Leaves the terminal in its ordinary state: attributes reset. A later
// update sets its cells' attributes anew.
void RenderTerminalEnd(TerminalView& view, OutputBuffer& out);

}  // namespace quilmet::console
