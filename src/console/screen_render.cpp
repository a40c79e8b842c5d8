/*
 * Encodes the screen model either as plain UTF-8 lines or as escape sequences that carry only the
 * differences from a TerminalView. For a terminal, the cell walk picks the cells to send and
 * records them in the view at once, while the update tracks the cursor and attribute there to
 * leave out redundant sequences. The view therefore runs ahead of the device: when the bytes do
 * not arrive whole, ForgetShownCells must be called before the next update.
 */
#include "console/screen_render.h"

#include <algorithm>

#include "console/cp437.h"
#include "console/text_helpers.h"

namespace quilmet::console {

namespace {

// Palette order (blue is 1) to ANSI order (red is 1).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Largest single cell update: cursor move, attributes, a 3-byte character.
constexpr std::size_t kLargestCellUpdate = 24;
// 2000 cells of 24 bytes plus 64 make 48064, which an emptied 65536-byte buffer can hold. A cell
// needs at most 23: 8 for the move, 12 for the attributes, 3 for the character.
constexpr std::size_t kLargestUpdate = kScreenCells * kLargestCellUpdate + 64;

void AppendNumber(OutputBuffer& out, int value) { out.Append(IntToText(value)); }

void AppendMove(OutputBuffer& out, int column, int row) {
    out.Append("\x1b[");
    AppendNumber(out, row);
    out.Append(";");
    AppendNumber(out, column);
    out.Append("H");
}

void AppendAttribute(OutputBuffer& out, std::uint8_t attribute, bool colour) {
    // Starts from a reset, so a blink or colour of the previous cell cannot linger.
    out.Append("\x1b[0");
    if (colour) {
        int fg = attribute & 0x0F;
        int bg = (attribute >> 4) & 0x07;
        out.Append(";");
        // Bit 3 selects the bright range: yellow, 14, has low bits 6, which map to 3 and give 93.
        AppendNumber(out, (fg & 8 ? 90 : 30) + kAnsiColour[fg & 7]);
        out.Append(";");
        AppendNumber(out, 40 + kAnsiColour[bg]);
    }
    if (attribute & 0x80) out.Append(";5");
    out.Append("m");
}

}  // namespace

std::size_t RenderTextRow(const Screen& screen, int row, char* out) {
    std::size_t length = 0;
    std::size_t kept = 0;  // length up to the last non-blank character
    for (int column = 1; column <= kScreenColumns; ++column) {
        std::uint8_t character = CellAt(screen, column, row).character;
        length += EncodeCp437AsUtf8(character, out + length);
        if (character != ' ' && character != 0x00) kept = length;
    }
    return kept;
}

// Renders twice: the first pass finds the last row with text, so that empty rows above it still
// get their newline.
void RenderTextForm(const Screen& screen, OutputBuffer& out) {
    std::array<char, kScreenColumns * 3> line{};
    int lastRow = 0;
    for (int row = 1; row <= kScreenRows; ++row) {
        if (RenderTextRow(screen, row, line.data()) > 0) lastRow = row;
    }
    for (int row = 1; row <= lastRow; ++row) {
        std::size_t length = RenderTextRow(screen, row, line.data());
        out.Append({line.data(), length});
        out.Append("\n");
    }
}

bool NextChangedCell(const Screen& screen, TerminalView& view, CellWalk& walk, int& column,
                     int& row) {
    const int firstRow = view.drawn ? view.updateFrom : 1;
    const int lastRow =
        std::min({view.rows, kScreenRows, view.drawn ? view.updateTo : kScreenRows});
    if (walk.index < 0) walk.index = (firstRow - 1) * kScreenColumns;
    const int cells = lastRow * kScreenColumns;
    while (walk.index < cells) {
        const int index = walk.index++;
        if (index % kScreenColumns == 0) {
            // Row 3 starts at index 160 and uses bit 2. The bit is cleared here, but rowKnown
            // keeps its answer for the other 79 cells.
            const std::uint32_t rowBit = std::uint32_t{1} << (index / kScreenColumns);
            walk.rowKnown = view.drawn && (view.unknownRows & rowBit) == 0;
            view.unknownRows &= ~rowBit;
        }
        const Cell& cell = screen.cells[static_cast<std::size_t>(index)];
        Cell& shown = view.shown.cells[static_cast<std::size_t>(index)];
        if (walk.rowKnown && SameCell(cell, shown)) continue;
        shown = cell;
        column = index % kScreenColumns + 1;
        row = index / kScreenColumns + 1;
        return true;
    }
    return false;
}

bool RenderTerminalUpdate(const Screen& screen, bool colour, TerminalView& view,
                          OutputBuffer& out) {
    // Must precede the walk, which changes the view, and the appends, which check no bounds.
    if (!out.Fits(kLargestUpdate)) return false;
    if (!view.drawn) {
        out.Append("\x1b[0m\x1b[H\x1b[2J");
        view.attribute = -1;
        view.column = view.row = 0;
    }
    // Rows beyond the terminal's last would make it scroll: they are left out.
    CellWalk walk;
    int column = 0, row = 0;
    while (NextChangedCell(screen, view, walk, column, row)) {
        const Cell& cell = CellAt(screen, column, row);
        // Neighbouring changed cells need no move, as the terminal advances by itself.
        if (view.row != row || view.column != column) AppendMove(out, column, row);
        if (view.attribute != cell.attribute) {
            AppendAttribute(out, cell.attribute, colour);
            view.attribute = cell.attribute;
        }
        char encoded[3];
        out.Append({encoded, EncodeCp437AsUtf8(cell.character, encoded)});
        // After the last column the terminal's cursor waits to wrap, which
        // depends on the terminal's width: move explicitly.
        view.row = row;
        view.column = column < kScreenColumns ? column + 1 : 0;
    }
    // Set only after the walk, which reads it on each call to decide whether every cell must be
    // sent.
    view.drawn = true;

    AppendMove(out, screen.cursorColumn, screen.cursorRow);
    view.column = screen.cursorColumn;
    view.row = screen.cursorRow;
    int visible = CursorVisible(screen) ? 1 : 0;
    if (view.cursorVisible != visible) {
        out.Append(visible ? "\x1b[?25h" : "\x1b[?25l");
        view.cursorVisible = visible;
    }
    return true;
}

void RenderTerminalEnd(TerminalView& view, OutputBuffer& out) {
    out.Append("\x1b[0m");
    view.attribute = -1;
}

void ForgetShownCells(TerminalView& view) {
    // Leaves drawn alone, so the next update resends rows without clearing. Rows outside its range
    // keep their bit until an update covers them.
    view.unknownRows = ~std::uint32_t{0};
    view.attribute = -1;
    view.column = view.row = 0;
    view.cursorVisible = -1;
}

}  // namespace quilmet::console
