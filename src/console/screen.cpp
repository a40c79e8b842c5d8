/*
 * Stores texts, frames and the cursor's state in the Screen model, whose rows lie one after the
 * other in a single array of cells. Columns and rows count from 1. The text and frame calls pack
 * their colours into one attribute byte and leave the storing to WriteCells, which turns a
 * position into an index; only ClearScreen fills the array directly. Every change raises
 * `changed`, which nothing here lowers again.
 */
#include "console/screen.h"

namespace quilmet::console {

namespace {

struct FrameCharacters {
    char topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};

constexpr FrameCharacters CharactersOf(std::int16_t style) {
    switch (style) {
        case kFrameBlank: return {' ', ' ', ' ', ' ', ' ', ' '};
        case kFrameSingle: return {'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'};
        case kFrameDouble: return {'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'};
        case kFrameDoubleSides: return {'\xD6', '\xB7', '\xD3', '\xBD', '\xC4', '\xBA'};
        case kFrameDoubleTopBottom: return {'\xD5', '\xB8', '\xD4', '\xBE', '\xCD', '\xB3'};
        default: {
            // Any other style number is itself the character, by its low byte: 42 draws the whole
            // frame in '*', and so does 298 (256 + 42).
            char only = static_cast<char>(style & 0xFF);
            return {only, only, only, only, only, only};
        }
    }
}

std::string_view First80(std::string_view text) { return text.substr(0, kScreenColumns); }

// Wraps instead of clamping: 256 becomes 0 and -1 becomes 255.
std::uint8_t Low8(std::int16_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

}  // namespace

Text RepeatChar(std::uint8_t count, char character) {
    Text result;
    if (count > kScreenColumns) count = 1;
    for (std::uint8_t i = 0; i < count; ++i) result.Append(character);
    return result;
}

void WriteCells(Screen& screen, int column, int row, std::uint8_t attribute,
                std::string_view text) {
    // Column 81 of row 1 gives index 80, the first cell of row 2. The index is signed, so that
    // column 0 of row 1 gives -1 and is dropped below.
    long cell = static_cast<long>(row - 1) * kScreenColumns + (column - 1);
    for (char character : text) {
        // The page ends at its last cell; stores beyond it are not shown.
        if (cell >= 0 && cell < kScreenCells) {
            screen.cells[static_cast<std::size_t>(cell)] = {static_cast<std::uint8_t>(character),
                                                            attribute};
            screen.changed = true;
        }
        // Counts dropped cells too: a text that starts at index -1 shows its second character in
        // the page's first cell.
        ++cell;
    }
}

void WriteAt(Screen& screen, std::uint8_t column, std::uint8_t row, std::uint8_t fg,
             std::uint8_t bg, std::string_view text) {
    WriteCells(screen, column, row, MakeAttribute(fg, bg), First80(text));
}

void WriteCentred(Screen& screen, std::uint8_t row, std::uint8_t fg, std::uint8_t bg,
                  std::string_view text) {
    // Cut before the length is halved, so that a longer text is placed by the part that is stored.
    text = First80(text);
    // The halving rounds down: texts of 4 and of 5 characters both start at column 38.
    int column = 40 - static_cast<int>(text.size() / 2);
    WriteCells(screen, column, row, MakeAttribute(fg, bg), text);
}

void DrawFrame(Screen& screen, std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
               std::int16_t fg, std::int16_t bg, std::int16_t style) {
    const FrameCharacters frame = CharactersOf(style);
    const std::uint8_t attribute = MakeAttribute(Low8(fg), Low8(bg));
    const int left = Low8(x1), top = Low8(y1), right = Low8(x2), bottom = Low8(y2);
    // The width between the corners is cut to a byte before RepeatChar sees it: columns 1 and 80
    // give 78, adjacent columns give 0 and an empty edge.
    const Text edge = RepeatChar(static_cast<std::uint8_t>(x2 - x1 - 1), frame.horizontal);
    const char corner[4][1] = {
        {frame.topLeft}, {frame.topRight}, {frame.bottomLeft}, {frame.bottomRight}};

    WriteCells(screen, left, top, attribute, {corner[0], 1});
    WriteCells(screen, left + 1, top, attribute, edge);
    WriteCells(screen, right, top, attribute, {corner[1], 1});
    // Only the rows strictly between the corners; with y2 at most y1 + 1 no sides are drawn.
    for (int r = y1 + 1; r <= y2 - 1; ++r) {
        WriteCells(screen, left, Low8(static_cast<std::int16_t>(r)), attribute,
                   {&frame.vertical, 1});
        WriteCells(screen, right, Low8(static_cast<std::int16_t>(r)), attribute,
                   {&frame.vertical, 1});
    }
    WriteCells(screen, left, bottom, attribute, {corner[2], 1});
    WriteCells(screen, left + 1, bottom, attribute, edge);
    WriteCells(screen, right, bottom, attribute, {corner[3], 1});
}

void ClearScreen(Screen& screen, std::uint8_t bg) {
    screen.cells.fill(Cell{' ', MakeAttribute(7, bg)});
    screen.changed = true;
}

void PlaceCursor(Screen& screen, std::uint8_t column, std::uint8_t row) {
    // A refused position leaves `changed` as it was, so it causes no redraw by itself.
    if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
    screen.cursorColumn = column;
    screen.cursorRow = row;
    screen.changed = true;
}

void CursorOn(Screen& screen) {
    screen.cursorStartLine = kCursorOnStart;
    screen.cursorEndLine = kCursorOnEnd;
    screen.changed = true;
}

void CursorOff(Screen& screen) {
    // Only the scan lines change: the cursor's column and row stay, and CursorOn shows it there
    // again.
    screen.cursorStartLine = kCursorOffStart;
    screen.cursorEndLine = kCursorOffEnd;
    screen.changed = true;
}

}  // namespace quilmet::console
