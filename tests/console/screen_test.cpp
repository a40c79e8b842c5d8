// The screen model: attributes, writes that run on cell after cell, centring,
// frames and the cursor.
#include "console/screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quilmet::console {
namespace {

// What every cell holds before a test writes: something no operation writes
// by itself, so that any stray store shows.
constexpr Cell kBackground{'.', 0x5A};

class ScreenTest : public testing::Test {
   protected:
    ScreenTest() {
        screen.cells.fill(kBackground);
        screen.cursorColumn = 7;
        screen.cursorRow = 9;
    }

    // A text whose characters all differ from each other's neighbours and
    // from the background.
    static std::string Letters(std::size_t length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('A' + i % 26);
        return text;
    }

    // Every cell from linear index `start` on holds the next character of
    // `text` with `attribute`; every other cell is untouched. Indices outside
    // the page are skipped.
    void ExpectOnlyWritten(long start, std::string_view text, std::uint8_t attribute) const {
        for (long index = 0; index < kScreenCells; ++index) {
            const Cell& cell = screen.cells[static_cast<std::size_t>(index)];
            long offset = index - start;
            bool written = offset >= 0 && offset < static_cast<long>(text.size());
            int column = static_cast<int>(index % kScreenColumns) + 1;
            int row = static_cast<int>(index / kScreenColumns) + 1;
            SCOPED_TRACE(testing::Message() << "cell (" << column << ", " << row << ")");
            if (written) {
                ASSERT_EQ(cell.character, static_cast<std::uint8_t>(text[offset]));
                ASSERT_EQ(cell.attribute, attribute);
            } else {
                ASSERT_EQ(cell.character, kBackground.character);
                ASSERT_EQ(cell.attribute, kBackground.attribute);
            }
        }
    }

    void ExpectCursorUnmoved() const {
        EXPECT_EQ(screen.cursorColumn, 7);
        EXPECT_EQ(screen.cursorRow, 9);
    }

    Screen screen;
};

constexpr long IndexOf(int column, int row) {
    return static_cast<long>(row - 1) * kScreenColumns + (column - 1);
}

// ---------------------------------------------------------------- attribute

TEST(MakeAttributeTest, BackgroundTimesSixteenOrForeground) {
    const struct {
        std::uint8_t fg, bg, attribute;
    } cases[] = {
        {15, 0, 0x0F},  {14, 1, 0x1E}, {7, 0, 0x07},
        {0, 7, 0x70},   {7, 8, 0x87},   // a background of 8 to 15 sets the blink bit
        {15, 15, 0xFF}, {20, 0, 0x14},  // fg bit 4 lands in the background
        {0, 16, 0x00},                  // bg 16 leaves the 8 bits entirely
        {255, 0, 0xFF}, {1, 2, 0x21},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeAttribute(c.fg, c.bg), c.attribute)
            << "fg " << int(c.fg) << " bg " << int(c.bg);
    }
}

// ------------------------------------------------------------------ WriteAt

TEST_F(ScreenTest, WriteAtRunsOnCellAfterCell) {
    const struct {
        const char* what;
        std::uint8_t column, row;
        std::size_t length;
        long firstCell;     // where the text's first character lands
        std::size_t shown;  // how many of its characters are stored
    } cases[] = {
        {"inside a row", 10, 3, 5, IndexOf(10, 3), 5},
        {"past column 80 onto the next row", 75, 5, 10, IndexOf(75, 5), 10},
        {"100 characters keep their first 80", 1, 1, 100, IndexOf(1, 1), 80},
        {"80 characters from mid-row", 41, 3, 100, IndexOf(41, 3), 80},
        {"column 81 is column 1 of the next row", 81, 1, 2, IndexOf(1, 2), 2},
        {"column 0 is the last column of the row above", 0, 2, 2, IndexOf(80, 1), 2},
        {"empty text", 5, 5, 0, IndexOf(5, 5), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        screen.cells.fill(kBackground);
        std::string text = Letters(c.length);
        WriteAt(screen, c.column, c.row, 14, 1, text);
        ExpectOnlyWritten(c.firstCell, std::string_view(text).substr(0, c.shown), 0x1E);
        ExpectCursorUnmoved();
    }
}

TEST_F(ScreenTest, WriteAtColumn75WrapsToColumn1) {
    WriteAt(screen, 75, 5, 15, 0, "0123456789");
    EXPECT_EQ(CellAt(screen, 80, 5).character, '5');
    EXPECT_EQ(CellAt(screen, 1, 6).character, '6');
    EXPECT_EQ(CellAt(screen, 4, 6).character, '9');
    EXPECT_EQ(CellAt(screen, 5, 6).character, kBackground.character);
}

TEST_F(ScreenTest, EmptyTextChangesNothing) {
    screen.changed = false;
    WriteAt(screen, 1, 1, 15, 0, "");
    WriteCentred(screen, 12, 15, 0, "");
    WriteCells(screen, 1, 1, 0x0F, "");
    ExpectOnlyWritten(0, "", 0);
    EXPECT_FALSE(screen.changed);
}

TEST_F(ScreenTest, WriteMarksTheScreenChanged) {
    screen.changed = false;
    WriteAt(screen, 1, 1, 15, 0, "x");
    EXPECT_TRUE(screen.changed);
}

TEST_F(ScreenTest, NulAndHighBytesAreStoredAsCharacters) {
    using namespace std::string_view_literals;
    WriteAt(screen, 1, 1, 7, 0, "\0\xFF\xDB"sv);
    ExpectOnlyWritten(0, "\0\xFF\xDB"sv, 0x07);
}

TEST_F(ScreenTest, WritesBeyondThePageAreDropped) {
    const struct {
        const char* what;
        int column, row;
        std::size_t length;
        long firstCell;
        std::size_t shown;
    } cases[] = {
        {"last cell, then off the page", 80, 25, 100, IndexOf(80, 25), 1},
        {"row 26", 1, 26, 10, 0, 0},
        {"far off the page", 255, 255, 100, 0, 0},
        {"before the first cell", 0, 1, 3, -1, 3},  // only its first character is lost
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        screen.cells.fill(kBackground);
        std::string text = Letters(c.length);
        WriteAt(screen, static_cast<std::uint8_t>(c.column), static_cast<std::uint8_t>(c.row), 2, 0,
                text);
        ExpectOnlyWritten(c.firstCell, std::string_view(text).substr(0, c.shown), 0x02);
    }
    // The primitive itself takes any position; far before the page is safe too.
    screen.cells.fill(kBackground);
    WriteCells(screen, -500, -500, 0x02, Letters(200));
    ExpectOnlyWritten(0, "", 0);
}

// ------------------------------------------------------------- WriteCentred

TEST_F(ScreenTest, WriteCentredStartsAt40MinusHalfTheLength) {
    const struct {
        std::size_t length;
        std::uint8_t row;
        int startColumn, startRow;
    } cases[] = {
        {1, 12, 40, 12},
        {2, 12, 39, 12},
        {10, 12, 35, 12},
        {11, 12, 35, 12},
        {48, 12, 16, 12},
        {79, 12, 1, 12},
        // 80 characters give column 0: the cell before column 1, that is the
        // last cell of the row above.
        {80, 12, 80, 11},
        {100, 12, 80, 11},  // cut to 80 first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " characters");
        screen.cells.fill(kBackground);
        std::string text = Letters(c.length);
        WriteCentred(screen, c.row, 15, 1, text);
        std::size_t shown = c.length < 80 ? c.length : 80;
        ExpectOnlyWritten(IndexOf(c.startColumn, c.startRow),
                          std::string_view(text).substr(0, shown), 0x1F);
        ExpectCursorUnmoved();
    }
}

TEST_F(ScreenTest, WriteCentredOf80OnRow1LosesOnlyItsFirstCharacter) {
    std::string text = Letters(80);
    WriteCentred(screen, 1, 15, 0, text);
    ExpectOnlyWritten(0, std::string_view(text).substr(1), 0x0F);
}

// --------------------------------------------------------------- RepeatChar

TEST(RepeatCharTest, UpTo80CopiesElseOne) {
    const struct {
        std::uint8_t count;
        std::size_t length;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {78, 78}, {80, 80}, {81, 1}, {200, 1}, {255, 1}};
    for (const auto& c : cases) {
        Text edge = RepeatChar(c.count, '\xC4');
        EXPECT_EQ(edge.View(), std::string(c.length, '\xC4')) << "count " << int(c.count);
    }
    EXPECT_EQ(RepeatChar(3, '\0').View(), std::string(3, '\0'));
}

// ---------------------------------------------------------------- DrawFrame

// The six characters of a frame style, in the order of the frame pictures:
// '1' top-left, '2' top-right, '3' bottom-left, '4' bottom-right, '-'
// horizontal, '|' vertical.
struct StyleCharacters {
    std::int16_t style;
    const char* characters;  // the six, in the order 1 2 3 4 - |
};

const StyleCharacters kStyles[] = {
    {0, "      "},
    {1, "\xDA\xBF\xC0\xD9\xC4\xB3"},
    {2, "\xC9\xBB\xC8\xBC\xCD\xBA"},
    {3, "\xD6\xB7\xD3\xBD\xC4\xBA"},
    {4, "\xD5\xB8\xD4\xBE\xCD\xB3"},
    {5, "\x05\x05\x05\x05\x05\x05"},
    {42, "******"},
    {0x101, "\x01\x01\x01\x01\x01\x01"},  // compared as 16 bits: not style 1
    {-1, "\xFF\xFF\xFF\xFF\xFF\xFF"},
};

// Checks the cells from (column, row) on against a picture: '.' a cell that
// keeps the background, any other a frame character in `attribute`; cells
// outside the picture keep the background too.
void ExpectPicture(const Screen& screen, int column, int row,
                   const std::vector<std::string>& picture, const char* characters,
                   std::uint8_t attribute) {
    const std::string_view legend = "1234-|";
    for (int r = 1; r <= kScreenRows; ++r) {
        for (int c = 1; c <= kScreenColumns; ++c) {
            char want = '.';
            int pr = r - row, pc = c - column;
            if (pr >= 0 && pr < static_cast<int>(picture.size()) && pc >= 0 &&
                pc < static_cast<int>(picture[pr].size())) {
                want = picture[pr][pc];
            }
            const Cell& cell = CellAt(screen, c, r);
            SCOPED_TRACE(testing::Message() << "cell (" << c << ", " << r << ")");
            if (want == '.') {
                ASSERT_EQ(cell.character, kBackground.character);
                ASSERT_EQ(cell.attribute, kBackground.attribute);
            } else {
                ASSERT_NE(legend.find(want), std::string_view::npos);
                ASSERT_EQ(cell.character, static_cast<std::uint8_t>(characters[legend.find(want)]));
                ASSERT_EQ(cell.attribute, attribute);
            }
        }
    }
}

TEST_F(ScreenTest, BannerFrame) {
    DrawFrame(screen, 1, 1, 80, 10, 15, 0, 1);
    std::vector<std::string> picture;
    picture.push_back("1" + std::string(78, '-') + "2");
    for (int row = 2; row <= 9; ++row) picture.push_back("|" + std::string(78, '.') + "|");
    picture.push_back("3" + std::string(78, '-') + "4");
    ExpectPicture(screen, 1, 1, picture, kStyles[1].characters, 0x0F);
    EXPECT_EQ(CellAt(screen, 1, 1).character, 0xDA);
    EXPECT_EQ(CellAt(screen, 80, 10).character, 0xD9);
    ExpectCursorUnmoved();
}

TEST_F(ScreenTest, EveryStyleDrawsItsCharacters) {
    const std::vector<std::string> picture = {
        "1---2",
        "|...|",
        "|...|",
        "3---4",
    };
    for (const StyleCharacters& style : kStyles) {
        SCOPED_TRACE(testing::Message() << "style " << style.style);
        screen.cells.fill(kBackground);
        DrawFrame(screen, 3, 2, 7, 5, 10, 1, style.style);
        ExpectPicture(screen, 3, 2, picture, style.characters, 0x1A);
    }
}

TEST_F(ScreenTest, FrameShapes) {
    const struct {
        const char* what;
        std::int16_t x1, y1, x2, y2;
        int column, row;  // where the picture starts
        std::vector<std::string> picture;
    } cases[] = {
        {"x2 = x1 + 1: corners side by side", 3, 2, 4, 5, 3, 2, {"12", "||", "||", "34"}},
        {"y2 = y1 + 1: no vertical edge cells", 3, 2, 7, 3, 3, 2, {"1---2", "3---4"}},
        {"y2 = y1 + 2: one row of vertical edges", 3, 2, 7, 4, 3, 2, {"1---2", "|...|", "3---4"}},
        // Edge length -1, as 8 bits 255, is above 80: a one-character edge;
        // the later corners overwrite the earlier ones.
        {"one cell", 5, 5, 5, 5, 5, 5, {"4-"}},
        // Edge length 82: one character; the right corners lie 84 cells on,
        // on the following row.
        {"edge length above 80", 1, 2, 84, 4, 1, 2, {"1-", "|..2", "3-.|", "...4"}},
        // The rows run upwards: none between them, signed.
        {"y2 above y1", 3, 5, 7, 2, 3, 2, {"3---4", ".....", ".....", "1---2"}},
        // Positions use their low 8 bits.
        {"positions above 255", 259, 258, 263, 261, 3, 2, {"1---2", "|...|", "|...|", "3---4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        screen.cells.fill(kBackground);
        DrawFrame(screen, c.x1, c.y1, c.x2, c.y2, 14, 1, 1);
        ExpectPicture(screen, c.column, c.row, c.picture, kStyles[1].characters, 0x1E);
    }
}

TEST_F(ScreenTest, FrameColoursUseTheirLow8Bits) {
    DrawFrame(screen, 3, 2, 7, 5, 0x10F, 0x201, 2);
    ExpectPicture(screen, 3, 2, {"1---2", "|...|", "|...|", "3---4"}, kStyles[2].characters, 0x1F);
}

TEST_F(ScreenTest, BlankStyleOverwritesAnOutline) {
    DrawFrame(screen, 3, 2, 7, 5, 15, 0, 1);
    DrawFrame(screen, 3, 2, 7, 5, 7, 4, 0);
    ExpectPicture(screen, 3, 2, {"1---2", "|...|", "|...|", "3---4"}, kStyles[0].characters, 0x47);
}

TEST_F(ScreenTest, FramesOffThePageAreDropped) {
    DrawFrame(screen, 250, 250, 255, 255, 15, 0, 1);
    DrawFrame(screen, -1, -1, -1, -1, 15, 0, 1);  // low 8 bits: 255
    ExpectOnlyWritten(0, "", 0);
    // A frame on the last row keeps the cells it has on the page.
    DrawFrame(screen, 78, 24, 80, 26, 15, 0, 1);
    ExpectPicture(screen, 78, 24, {"1-2", "|.|"}, kStyles[1].characters, 0x0F);
}

// ------------------------------------------------------------------- cursor

TEST_F(ScreenTest, PlaceCursorIgnoresPositionsOffTheScreen) {
    const struct {
        std::uint8_t column, row;
        bool moves;
    } cases[] = {
        {1, 1, true},   {80, 25, true}, {1, 23, true}, {40, 12, true},    {0, 5, false},
        {81, 5, false}, {1, 26, false}, {5, 0, false}, {255, 255, false},
    };
    for (const auto& c : cases) {
        screen.cursorColumn = 7;
        screen.cursorRow = 9;
        PlaceCursor(screen, c.column, c.row);
        SCOPED_TRACE(testing::Message() << "(" << int(c.column) << ", " << int(c.row) << ")");
        EXPECT_EQ(screen.cursorColumn, c.moves ? c.column : 7);
        EXPECT_EQ(screen.cursorRow, c.moves ? c.row : 9);
    }
    ExpectOnlyWritten(0, "", 0);
}

TEST_F(ScreenTest, CursorShapes) {
    CursorOff(screen);
    EXPECT_FALSE(CursorVisible(screen));
    CursorOn(screen);
    EXPECT_TRUE(CursorVisible(screen));

    ExpectCursorUnmoved();
    ExpectOnlyWritten(0, "", 0);
}

TEST_F(ScreenTest, ClearScreenBlanksEveryCell) {
    screen.changed = false;
    ClearScreen(screen, 1);
    for (const Cell& cell : screen.cells) {
        ASSERT_EQ(cell.character, ' ');
        ASSERT_EQ(cell.attribute, 0x17);
    }
    EXPECT_TRUE(screen.changed);
}

}  // namespace
}  // namespace quilmet::console
