// The text screen: a model of the PC's 80 x 25 text page.
//
// Each cell holds a code page 437 character and an attribute byte. Writes go
// cell after cell, so a text that runs past column 80 continues on column 1
// of the next row; nothing is clipped, the cursor never moves on a write,
// and cells that would lie outside the page are dropped. How the model
// reaches the user is the console's business (console.h).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console/text.h"

namespace quilmet::console {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCells = kScreenColumns * kScreenRows;

// The 16 colours of the text-mode palette.
enum Colour : std::uint8_t {
    kBlack = 0,
    kBlue = 1,
    kGreen = 2,
    kCyan = 3,
    kRed = 4,
    kMagenta = 5,
    kBrown = 6,
    kLightGrey = 7,
    kDarkGrey = 8,
    kLightBlue = 9,
    kLightGreen = 10,
    kLightCyan = 11,
    kLightRed = 12,
    kLightMagenta = 13,
    kYellow = 14,
    kWhite = 15,
};

struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 0x07;
};

// Whether two cells look the same on a screen.
inline bool SameCell(const Cell& a, const Cell& b) {
    return a.character == b.character && a.attribute == b.attribute;
}

// Cursor scan lines: a start line below the end line hides the cursor.
inline constexpr std::uint8_t kCursorOnStart = 6;
inline constexpr std::uint8_t kCursorOnEnd = 7;
inline constexpr std::uint8_t kCursorOffStart = 14;
inline constexpr std::uint8_t kCursorOffEnd = 0;

struct Screen {
    std::array<Cell, kScreenCells> cells{};
    std::uint8_t cursorColumn = 1;
    std::uint8_t cursorRow = 1;
    std::uint8_t cursorStartLine = kCursorOnStart;
    std::uint8_t cursorEndLine = kCursorOnEnd;
    // Raised by every write; the console clears it when it has shown the model.
    bool changed = true;
};

enum FrameStyle : std::int16_t {
    kFrameBlank = 0,
    kFrameSingle = 1,
    kFrameDouble = 2,
    kFrameDoubleSides = 3,
    kFrameDoubleTopBottom = 4,
};

constexpr bool CursorVisible(const Screen& screen) {
    return screen.cursorStartLine <= screen.cursorEndLine;
}

// (bg * 16) OR fg, kept to 8 bits; a bg of 8 to 15 sets the blink bit and a
// fg above 15 spills into the background.
constexpr std::uint8_t MakeAttribute(std::uint8_t fg, std::uint8_t bg) {
    return static_cast<std::uint8_t>((bg * 16) | fg);
}

// n = 0: empty; 1 to 80: n copies of ch; above 80: a single ch.
Text RepeatChar(std::uint8_t count, char character);

// The one primitive that stores characters; the others go through it.
void WriteCells(Screen& screen, int column, int row, std::uint8_t attribute, std::string_view text);
// Stores the first 80 characters of text from (column, row) on.
void WriteAt(Screen& screen, std::uint8_t column, std::uint8_t row, std::uint8_t fg,
             std::uint8_t bg, std::string_view text);
// Stores the first 80 characters from column 40 - (length div 2).
void WriteCentred(Screen& screen, std::uint8_t row, std::uint8_t fg, std::uint8_t bg,
                  std::string_view text);
// Draws the outline of a frame; both corners belong to it.
void DrawFrame(Screen& screen, std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
               std::int16_t fg, std::int16_t bg, std::int16_t style);
// Every cell blank, in light grey on the given background.
void ClearScreen(Screen& screen, std::uint8_t bg);

// Moves the cursor; a position off the screen is ignored.
void PlaceCursor(Screen& screen, std::uint8_t column, std::uint8_t row);
void CursorOn(Screen& screen);
void CursorOff(Screen& screen);

constexpr const Cell& CellAt(const Screen& screen, int column, int row) {
    return screen.cells[static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1))];
}

}  // namespace quilmet::console
