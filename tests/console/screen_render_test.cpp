// How the screen model reaches the operator: the text form for logs and
// pipes, ECMA-48 updates for a terminal, and the choice between them.
#include "console/screen_render.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/screen.h"

namespace quilmet::console {
namespace {

using namespace std::string_view_literals;

// Decodes one UTF-8 character at `at` and moves past it; -1, `at` unmoved,
// for a malformed or overlong sequence.
long DecodeUtf8(std::string_view bytes, std::size_t& at) {
    // The cast to unsigned char matters where plain char is signed: a lead byte such as 0xE2 would
    // otherwise be negative and pass the ASCII test below. Position `at` must lie inside `bytes`,
    // because the lead byte is read unchecked.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char lead = byte(at);
    std::size_t extra;
    long code;
    if (lead < 0x80) {
        extra = 0, code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, code = lead & 0x0F;
    } else {
        // A stray continuation byte (0x80 to 0xBF) and the lead of a four-byte sequence (0xF0 and
        // up) both end here.
        return -1;
    }
    // The last byte wanted is at + extra, so a sequence cut off by the end of the view is refused
    // before its missing bytes are read.
    if (at + extra >= bytes.size()) return -1;
    for (std::size_t i = 1; i <= extra; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return -1;
        // Each continuation byte adds six bits. E2 94 80 starts with 2, becomes 0x94 and then
        // 0x2500, the horizontal line.
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // A longer form than the value needs is refused: C0 80 would decode to 0, yet two bytes must
    // carry at least 0x80 and three at least 0x800.
    if ((extra == 1 && code < 0x80) || (extra == 2 && code < 0x800)) return -1;
    at += extra + 1;
    return code;
}

std::string Utf8Of(std::uint8_t character) {
    char encoded[3];
    // The encoder writes into the array and returns the byte count before the string constructor
    // runs, so the string copies just those bytes and needs no terminator.
    return std::string(encoded, EncodeCp437AsUtf8(character, encoded));
}

// Each call gives a separate buffer, so a view taken after a render holds the output of that
// render alone.
std::unique_ptr<OutputBuffer> NewBuffer() { return std::make_unique<OutputBuffer>(); }

// ---------------------------------------------------------- code page 437

TEST(Cp437Test, EveryByteIsOneWellFormedCharacter) {
    std::set<long> seen;
    for (int byte = 0; byte < 256; ++byte) {
        std::string encoded = Utf8Of(static_cast<std::uint8_t>(byte));
        std::size_t at = 0;
        long code = DecodeUtf8(encoded, at);
        SCOPED_TRACE(testing::Message() << "byte " << byte);
        // Equality proves that the encoding is one character with nothing behind it. A failed
        // decode leaves `at` at 0 and fails here too.
        ASSERT_EQ(at, encoded.size());
        ASSERT_EQ(code, kCp437ToUnicode[static_cast<std::size_t>(byte)]);
        // Printable ASCII is itself; nothing else is a control character.
        if (byte >= 0x20 && byte < 0x7F) {
            EXPECT_EQ(code, byte);
        }
        EXPECT_GE(code, 0x20);
        // This range is DEL and the C1 controls, which a terminal could act on. Byte 0x7F must
        // therefore come out as its glyph, while byte 0xFF, U+00A0, lies just above the range.
        EXPECT_FALSE(code >= 0x7F && code < 0xA0);
        // Only 0x00 and the blank share a glyph.
        if (byte != 0) {
            // insert() reports false in `second` when the code was already there, so two bytes
            // with the same glyph fail. Byte 0 is left out because it shares the blank with 0x20.
            EXPECT_TRUE(seen.insert(code).second) << "shown twice";
        }
    }
}

TEST(TextFormTest, CharactersAsUtf8) {
    const struct {
        std::uint8_t character;
        std::string_view utf8;
    } cases[] = {
        {'A', "A"},  {0x00, " "},  // an unwritten cell of the DOS screen
        {0xDA, "┌"}, {0xBF, "┐"},      {0xC0, "└"}, {0xD9, "┘"}, {0xC4, "─"}, {0xB3, "│"},
        {0xC9, "╔"}, {0xBB, "╗"},      {0xC8, "╚"}, {0xBC, "╝"}, {0xCD, "═"}, {0xBA, "║"},
        {0xD6, "╓"}, {0xB7, "╖"},      {0xD3, "╙"}, {0xBD, "╜"}, {0xD5, "╒"}, {0xB8, "╕"},
        {0xD4, "╘"}, {0xBE, "╛"},      {0xB6, "╢"}, {0xC7, "╟"}, {0x81, "ü"}, {0x84, "ä"},
        {0x8E, "Ä"}, {0x94, "ö"},      {0xE1, "ß"}, {0x9C, "£"}, {0xDB, "█"}, {0xB0, "░"},
        {0xF8, "°"}, {0xFF, "\u00A0"}, {0x7F, "⌂"}, {0x01, "☺"}, {0x05, "♣"}, {0x1A, "→"},
    };
    for (const auto& c : cases) {
        Screen screen;
        // The closing bracket keeps a blank or NUL under test from being trimmed as the end of the
        // row. The explicit length of 3 below lets a NUL through, where a C string would stop.
        const char text[] = {'[', static_cast<char>(c.character), ']'};
        WriteCells(screen, 1, 1, 0x07, {text, 3});
        // Room for the longest row: 80 columns of three UTF-8 bytes make 240. The result has no
        // newline; the full text form adds one per row.
        std::array<char, 240> row{};
        std::size_t length = RenderTextRow(screen, 1, row.data());
        EXPECT_EQ(std::string_view(row.data(), length), std::string("[").append(c.utf8).append("]"))
            << "byte " << int(c.character);
    }
}

TEST(TextFormTest, RowsTrimmedAndTrailingEmptyRowsLeftOut) {
    const struct {
        const char* what;
        std::vector<std::pair<int, std::string_view>> rows;  // text written at column 1
        std::string_view form;
    } cases[] = {
        {"a blank screen is nothing", {}, ""},
        {"one row", {{1, "QUILMET"}}, "QUILMET\n"},
        {"trailing blanks go, leading stay", {{1, "  AB   "}}, "  AB\n"},
        {"trailing NUL cells are blanks", {{1, "AB\0\0\0"sv}}, "AB\n"},
        {"inner NUL shown as a blank", {{1, "A\0B"sv}}, "A B\n"},
        {"a row of NULs is empty",
         {{1, "X"}, {2, std::string_view("\0\0\0\0", 4)}, {3, "Y"}},
         "X\n\nY\n"},
        {"empty rows inside are kept", {{2, "B"}, {5, "E"}}, "\nB\n\n\nE\n"},
        {"box characters", {{1, "\xDA\xC4\xBF"}, {2, "\xC0\xC4\xD9"}}, "┌─┐\n└─┘\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Screen screen;
        // An embedded NUL reaches the model only because the table's views carry their length; the
        // sv suffix or an explicit count provides it.
        for (const auto& [row, text] : c.rows) WriteCells(screen, 1, row, 0x07, text);
        auto out = NewBuffer();
        RenderTextForm(screen, *out);
        EXPECT_EQ(out->View(), c.form);
    }
}

TEST(TextFormTest, FullScreenOfWideCharacters) {
    Screen screen;
    // With no blank cell there is nothing to trim, so this is the longest text form: 25 rows of
    // 240 bytes plus a newline, 6025 bytes. The attribute must leave no trace.
    screen.cells.fill(Cell{0xCD, 0x4F});
    auto out = NewBuffer();
    RenderTextForm(screen, *out);
    std::string row;
    for (int i = 0; i < kScreenColumns; ++i) row += "═";
    std::string expected;
    for (int r = 0; r < kScreenRows; ++r) expected += row + "\n";
    EXPECT_EQ(out->View(), expected);
}

TEST(TextFormTest, LastRowAndColumnAreShownWithoutAnyEscape) {
    Screen screen;
    WriteCells(screen, 80, 25, 0x9F, "Z");  // bright, blinking: still only the character
    auto out = NewBuffer();
    RenderTextForm(screen, *out);
    // The 24 empty rows above still give a newline each, and the 79 blanks before the character
    // stay, since only trailing blanks are dropped.
    EXPECT_EQ(out->View(), std::string(24, '\n') + std::string(79, ' ') + "Z\n");
}

// ------------------------------------------------------------ the terminal

// The SGR state of a terminal, in ANSI numbers.
struct Rendition {
    int fg = 39;  // 39 and 49: the terminal's default colours
    int bg = 49;
    bool blink = false;
    bool operator==(const Rendition&) const = default;
};

// Enough of an ECMA-48 terminal, 80 x 25 and wider, to replay the updates
// and to notice anything they should not send.
struct VirtualTerminal {
    struct Shown {
        long code = ' ';
        Rendition rendition;
    };
    std::array<Shown, kScreenCells> cells{};
    Rendition current;
    // One-based, as in the sequences. After a character in column 80 the column stands at 81,
    // where a further character is a failure until the cursor is moved.
    int column = 1, row = 1;
    bool cursorVisible = true;
    // Set by any colour selection and not cleared by a reset, so one look at the end covers all
    // updates fed so far.
    bool coloursUsed = false;
    int clears = 0;
    int printed = 0;
    int rows = kScreenRows;  // of the terminal; a row beyond them would scroll it

    void Feed(std::string_view bytes) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            if (bytes[at] == '\x1b') {
                at = Sequence(bytes, at);
                continue;
            }
            long code = DecodeUtf8(bytes, at);
            // This also catches the decoder's -1. Returning is necessary then, because `at` has
            // not moved and the loop would read the same byte for ever.
            if (code < 0x20) {
                ADD_FAILURE() << "control byte or malformed UTF-8 at " << at;
                return;
            }
            // A terminal wider than 80 columns would not wrap here.
            if (column > kScreenColumns || row > rows) {
                ADD_FAILURE() << "character printed at (" << column << ", " << row << ")";
                return;
            }
            cells[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)] = {code,
                                                                                        current};
            ++column;
            ++printed;
        }
    }

    // Replays one escape sequence that starts at `at` and returns the position behind it. Where no
    // end can be found it returns the size of the view, which ends the loop in Feed.
    std::size_t Sequence(std::string_view bytes, std::size_t at) {
        if (at + 1 >= bytes.size() || bytes[at + 1] != '[') {
            ADD_FAILURE() << "Esc without CSI";
            return bytes.size();
        }
        // Parameters run up to the first byte from 0x40 to 0x7E, which names the function. In
        // "5;10H" that byte is H.
        std::size_t end = at + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
        if (end == bytes.size()) {
            ADD_FAILURE() << "unfinished sequence";
            return end;
        }
        std::string_view parameters = bytes.substr(at + 2, end - at - 2);
        char final = bytes[end];
        std::vector<int> numbers;
        bool privateMode = !parameters.empty() && parameters[0] == '?';
        if (privateMode) parameters.remove_prefix(1);
        // -1 means that no digit has been seen since the last separator, which keeps an absent
        // number apart from a written 0.
        int number = -1;
        for (char c : parameters) {
            if (c == ';') {
                numbers.push_back(number < 0 ? 0 : number);
                number = -1;
            } else if (c >= '0' && c <= '9') {
                number = (number < 0 ? 0 : number * 10) + (c - '0');
            } else {
                ADD_FAILURE() << "odd parameter byte " << int(c);
            }
        }
        // The last number has no semicolon behind it and is stored here: "5;10" stores 5 in the
        // loop and 10 now. Empty parameters leave the list empty, so each function can apply its
        // own default.
        if (number >= 0 || !parameters.empty()) numbers.push_back(number < 0 ? 0 : number);

        // Showing and hiding the cursor is the one private mode accepted. Others, such as a switch
        // to the alternate screen, fail the test.
        if (privateMode && numbers == std::vector<int>{25} && (final == 'h' || final == 'l')) {
            cursorVisible = final == 'h';
        } else if (privateMode) {
            ADD_FAILURE() << "unexpected private mode " << parameters << final;
        } else if (final == 'H') {
            // A missing or zero coordinate means 1, so a bare H goes to the top left corner. The
            // row comes before the column, the reverse of the argument order in the screen model.
            row = numbers.size() > 0 && numbers[0] > 0 ? numbers[0] : 1;
            column = numbers.size() > 1 && numbers[1] > 0 ? numbers[1] : 1;
            if (row > rows) ADD_FAILURE() << "cursor moved to row " << row << " of " << rows;
        } else if (final == 'J' && numbers == std::vector<int>{2}) {
            // Cleared cells take the rendition in force, so a clear sent before a reset would
            // leave its colours behind. The cursor stays where it is.
            cells.fill(Shown{' ', current});
            ++clears;
        } else if (final == 'm') {
            // An SGR without parameters is a reset, the same as 0.
            if (numbers.empty()) numbers.push_back(0);
            for (int n : numbers) Select(n);
        } else {
            ADD_FAILURE() << "unexpected sequence " << parameters << final;
        }
        return end + 1;
    }

    // Applies one SGR number to the state that later characters are stored with. Bold and the
    // bright backgrounds 100 to 107 are not accepted, so the renderer has to express the upper
    // eight foregrounds as 90 to 97 and the top attribute bit as blink.
    void Select(int n) {
        if (n == 0) {
            current = {};
        } else if (n == 5) {
            current.blink = true;
        } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
            current.fg = n;
            coloursUsed = true;
        } else if (n >= 40 && n <= 47) {
            current.bg = n;
            coloursUsed = true;
        } else {
            ADD_FAILURE() << "unexpected SGR " << n;
        }
    }

    const Shown& At(int c, int r) const {
        return cells[static_cast<std::size_t>((r - 1) * kScreenColumns + c - 1)];
    }
};

// The palette in ANSI numbers, foreground and background.
constexpr int kForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
// The attribute has blue in bit 0 and red in bit 2, ANSI the other way round: index 1 gives 44,
// index 4 gives 41, and green stays at 42. Eight entries suffice because bit 7 means blink.
constexpr int kBackgroundColour[8] = {40, 44, 42, 46, 41, 45, 43, 47};

// Works out the expected state independently of the renderer. Attribute 0x87 gives foreground 37,
// background 40 from bits 4 to 6, and blink from bit 7. Without colour, both colours keep the
// terminal's defaults.
Rendition RenditionOf(std::uint8_t attribute, bool colour) {
    Rendition r;
    if (colour) {
        r.fg = kForeground[attribute & 0x0F];
        r.bg = kBackgroundColour[(attribute >> 4) & 0x07];
    }
    r.blink = (attribute & 0x80) != 0;
    return r;
}

// A test changes `screen`, calls Update, and compares `terminal` with the model. `view` and
// `terminal` live on between updates, so a change that the renderer failed to send shows up as a
// stale cell.
class TerminalTest : public testing::Test {
   protected:
    // Renders one update into a fresh buffer and replays it.
    std::string Update(bool colour = true) {
        auto out = NewBuffer();
        EXPECT_TRUE(RenderTerminalUpdate(screen, colour, view, *out));
        // Copied out, because the buffer is destroyed when this function returns.
        std::string bytes(out->View());
        terminal.Feed(bytes);
        return bytes;
    }

    // The terminal shows the model: every character, its colours, the cursor.
    void ExpectTerminalShowsModel(bool colour = true) const {
        for (int r = 1; r <= kScreenRows; ++r) {
            for (int c = 1; c <= kScreenColumns; ++c) {
                const Cell& cell = CellAt(screen, c, r);
                const VirtualTerminal::Shown& shown = terminal.At(c, r);
                SCOPED_TRACE(testing::Message() << "cell (" << c << ", " << r << ")");
                // A fatal assertion leaves this helper at the first wrong cell, which avoids up to
                // 2000 reports for one fault. The calling test goes on.
                ASSERT_EQ(shown.code, kCp437ToUnicode[cell.character]);
                if (colour) {
                    ASSERT_EQ(shown.rendition, RenditionOf(cell.attribute, colour));
                } else {
                    // Only the colours are checked here; blink is not compared when colour is off.
                    ASSERT_EQ(shown.rendition.fg, 39);
                    ASSERT_EQ(shown.rendition.bg, 49);
                }
            }
        }
        EXPECT_EQ(terminal.column, screen.cursorColumn);
        EXPECT_EQ(terminal.row, screen.cursorRow);
        EXPECT_EQ(terminal.cursorVisible, CursorVisible(screen));
    }

    // Something like the exporter's screen: a frame, titles, colours.
    void DrawSample() {
        ClearScreen(screen, 0);
        DrawFrame(screen, 1, 1, 80, 10, 15, 1, 2);
        WriteCentred(screen, 3, 14, 1, "QUILMET Userlog Exporter");
        DrawFrame(screen, 1, 11, 80, 17, 7, 0, 1);
        WriteAt(screen, 3, 11, 15, 0, "\xB6 Progress \xC7");
        WriteAt(screen, 13, 20, 12, 8, "<< ERROR >> blinking");
        // 21 characters from column 75: six fill row 21 and the other fifteen run on into row 22,
        // so the sample crosses a row end.
        WriteAt(screen, 75, 21, 10, 0, "wraps to the next row");
        WriteCells(screen, 80, 25, 0x4E, "\xDB");
        PlaceCursor(screen, 1, 23);
        CursorOff(screen);
    }

    Screen screen;
    // What the renderer remembers of the terminal between updates. It must be reset together with
    // `terminal`, or the two disagree about what is already shown.
    TerminalView view;
    VirtualTerminal terminal;
};

TEST_F(TerminalTest, FirstUpdateClearsAndDrawsEverything) {
    DrawSample();
    std::string bytes = Update();
    // rfind with position 0 can match only at the start, so this is a prefix test. The reset comes
    // before the clear, which fills with the current rendition.
    EXPECT_EQ(bytes.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u) << "starts with a clear";
    EXPECT_EQ(terminal.clears, 1);
    // Blank cells are printed too, 80 x 25 = 2000 characters, so the first draw does not rely on
    // what the clear left.
    EXPECT_EQ(terminal.printed, kScreenCells);
    ExpectTerminalShowsModel();
    EXPECT_EQ(bytes.find("\x1b[?1049"), std::string::npos) << "no alternate screen";
}

TEST_F(TerminalTest, LaterUpdatesSendOnlyChanges) {
    DrawSample();
    Update();

    // Nothing changed: at most the cursor is placed again.
    terminal.printed = 0;
    std::string bytes = Update();
    EXPECT_EQ(terminal.printed, 0);
    EXPECT_EQ(bytes.find("2J"), std::string::npos);
    ExpectTerminalShowsModel();

    // One cell changed: only that cell is sent.
    WriteAt(screen, 43, 16, 15, 0, "7");
    terminal.printed = 0;
    bytes = Update();
    EXPECT_EQ(terminal.printed, 1);
    EXPECT_EQ(terminal.clears, 1);
    ExpectTerminalShowsModel();

    // A run of changes in one row, one on the last cell, colours changed.
    WriteAt(screen, 30, 5, 10, 4, "abc");
    WriteCells(screen, 80, 25, 0x1F, "!");
    terminal.printed = 0;
    Update();
    // Three letters in row 5 and one character in the last cell. Neighbours that did not change
    // must not be sent again.
    EXPECT_EQ(terminal.printed, 4);
    ExpectTerminalShowsModel();
}

TEST_F(TerminalTest, OneChangedCellExactBytes) {
    // All cells light grey on black: after the first draw that is the
    // terminal's current rendition, so the change needs no SGR.
    PlaceCursor(screen, 1, 23);
    Update();
    WriteAt(screen, 10, 5, 7, 0, "Z");
    // Move to row 5, column 10, print, then return to the model's cursor at row 23, column 1. The
    // return is needed because printing left the cursor at column 11.
    EXPECT_EQ(Update(), "\x1b[5;10HZ\x1b[23;1H");
}

TEST_F(TerminalTest, PaletteToSgr) {
    const struct {
        std::uint8_t fg, bg;
        Rendition expected;
    } cases[] = {
        {1, 0, {34, 40, false}},                            // blue
        {14, 0, {93, 40, false}},                           // yellow
        {15, 0, {97, 40, false}},                           // white
        {7, 0, {37, 40, false}},                            // light grey
        {0, 7, {30, 47, false}},  {4, 0, {31, 40, false}},  // red
        {6, 0, {33, 40, false}},                            // brown
        {3, 0, {36, 40, false}},                            // cyan
        {8, 0, {90, 40, false}},                            // dark grey
        {12, 0, {91, 40, false}},                           // light red
        {10, 2, {92, 42, false}}, {15, 1, {97, 44, false}}, {0, 4, {30, 41, false}},
        {0, 6, {30, 43, false}},  {7, 8, {37, 40, true}},  // background 8 to 15: blink
        {14, 9, {93, 44, true}},  {15, 15, {97, 47, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "fg " << int(c.fg) << " bg " << int(c.bg));
        // The three are reset together so that each case begins with a full first draw on an empty
        // terminal.
        screen = Screen{};
        view = TerminalView{};
        terminal = VirtualTerminal{};
        WriteAt(screen, 20, 7, c.fg, c.bg, "X");
        Update();
        EXPECT_EQ(terminal.At(20, 7).rendition, c.expected);
        // The neighbour still has the default light grey on black, which shows that the colours of
        // the X did not leak into the next cell.
        EXPECT_EQ(terminal.At(21, 7).rendition, (Rendition{37, 40, false}));
    }
}

TEST_F(TerminalTest, NoColourSendsNoColourCodes) {
    DrawSample();
    std::string bytes = Update(false);
    EXPECT_FALSE(terminal.coloursUsed) << bytes.substr(0, 200);
    ExpectTerminalShowsModel(false);

    // Changes both characters and colours after the first draw, so the path for partial updates is
    // tested without colour as well.
    WriteAt(screen, 5, 5, 14, 4, "more");
    Update(false);
    EXPECT_FALSE(terminal.coloursUsed);
    ExpectTerminalShowsModel(false);
}

TEST_F(TerminalTest, CursorVisibilityAndPosition) {
    PlaceCursor(screen, 1, 23);
    CursorOff(screen);
    std::string bytes = Update();
    EXPECT_NE(bytes.find("\x1b[?25l"), std::string::npos);
    EXPECT_FALSE(terminal.cursorVisible);
    EXPECT_EQ(terminal.column, 1);
    EXPECT_EQ(terminal.row, 23);

    // Unchanged visibility is not sent again.
    WriteAt(screen, 1, 1, 7, 0, "x");
    bytes = Update();
    // The hidden state was sent by the first update and has not changed, though the cell and the
    // cursor position are sent.
    EXPECT_EQ(bytes.find("?25"), std::string::npos);

    // The end of a run: cursor shown at column 1, row 23 after the last write.
    WriteAt(screen, 13, 20, 15, 0, "done");
    CursorOn(screen);
    bytes = Update();
    EXPECT_NE(bytes.find("\x1b[?25h"), std::string::npos);
    EXPECT_TRUE(terminal.cursorVisible);
    EXPECT_EQ(terminal.column, 1);
    EXPECT_EQ(terminal.row, 23);
    ExpectTerminalShowsModel();

    // No cell changes here, so the cursor move has to be noticed and sent by itself.
    PlaceCursor(screen, 80, 25);
    Update();
    EXPECT_EQ(terminal.column, 80);
    EXPECT_EQ(terminal.row, 25);
}

TEST_F(TerminalTest, LargestUpdateFitsTheBuffer) {
    // Every cell a 3-byte character in an attribute other than its
    // neighbour's: an SGR change per cell.
    for (int i = 0; i < kScreenCells; ++i) {
        // 0xF0 and 0xFF share background and blink but differ in foreground, 0 against 15. The row
        // length is even, so the alternation also holds from the end of one row to the start of
        // the next.
        screen.cells[static_cast<std::size_t>(i)] = {
            0xDB, static_cast<std::uint8_t>(i % 2 ? 0xFF : 0xF0)};
    }
    Update();
    ExpectTerminalShowsModel();
}

TEST_F(TerminalTest, NoRoomSendsNothing) {
    auto out = NewBuffer();
    // Leaves 100 bytes free, far too few for a first draw, which prints 2000 characters.
    out->size = out->bytes.size() - 100;
    EXPECT_FALSE(RenderTerminalUpdate(screen, true, view, *out));
    // The size is as before the call, so no part of an update is left in the buffer for the
    // terminal to receive.
    EXPECT_EQ(out->size, out->bytes.size() - 100);
    // The view must not count the failed update as shown; otherwise the next one would send
    // differences against a screen that was never drawn.
    EXPECT_FALSE(view.drawn);
}

// A terminal of 24 rows gets the model's rows 1 to 24; row 25, empty in every
// run, is never addressed, so the terminal does not scroll.
TEST_F(TerminalTest, TwentyFourRowsLeaveTheLastRowOut) {
    // The renderer's limit and the replaying terminal's height are set alike. With terminal.rows
    // at 24, a cursor move or character in row 25 is reported as a failure.
    view.rows = 24;
    terminal.rows = 24;
    ClearScreen(screen, 0);
    DrawFrame(screen, 11, 18, 71, 22, 12, 0, 1);
    WriteAt(screen, 13, 20, 15, 0, "No Errors: a total of 3 records were output");
    PlaceCursor(screen, 1, 23);
    CursorOn(screen);
    Update();
    WriteAt(screen, 43, 16, 15, 0, "3       ");
    Update();
    for (int r = 1; r <= 24; ++r) {
        for (int c = 1; c <= kScreenColumns; ++c) {
            ASSERT_EQ(terminal.At(c, r).code, kCp437ToUnicode[CellAt(screen, c, r).character])
                << "cell (" << c << ", " << r << ")";
        }
    }
    EXPECT_EQ(terminal.row, 23);
    EXPECT_EQ(terminal.column, 1);
}

// After a stop the status rows go out first: an update limited to rows 20
// on sends their changes and the cursor, and the attributes are reset;
// the next update sends the changed row 16 alone, in its colours, though
// the reset came between, and the reset follows it again.
TEST_F(TerminalTest, UpdateFromARowLeavesTheRowsAboveForTheNext) {
    ClearScreen(screen, 0);
    PlaceCursor(screen, 1, 23);
    Update();
    WriteAt(screen, 43, 16, 15, 0, "2500    ");
    WriteAt(screen, 13, 20, 15, 0, "Abort requested by user......");
    CursorOn(screen);
    terminal.printed = 0;
    view.updateFrom = 20;
    Update();
    EXPECT_EQ(terminal.printed, 29) << "row 20 only";
    EXPECT_EQ(terminal.At(13, 20).code, U'A');
    EXPECT_EQ(terminal.At(43, 16).code, U' ');
    EXPECT_EQ(terminal.row, 23);
    EXPECT_TRUE(terminal.cursorVisible);
    auto end = NewBuffer();
    RenderTerminalEnd(view, *end);
    terminal.Feed(end->View());
    view.updateFrom = 1;
    terminal.printed = 0;
    Update();
    EXPECT_EQ(terminal.printed, 8) << "row 16's eight cells only";
    ExpectTerminalShowsModel();
    end->size = 0;
    RenderTerminalEnd(view, *end);
    terminal.Feed(end->View());
    EXPECT_EQ(terminal.current, Rendition{}) << "the terminal's own colours last";
}

// An update that did not reach the terminal whole leaves nothing certain:
// every cell is sent again, without clearing what the terminal shows.
TEST_F(TerminalTest, ForgottenCellsAreSentAgainWithoutAClear) {
    ClearScreen(screen, 0);
    WriteAt(screen, 13, 12, 15, 0, "There are 20000 users in the Maximus userlog file");
    Update();
    ForgetShownCells(view);
    terminal.printed = 0;
    const std::string resent = Update();
    EXPECT_EQ(terminal.printed, kScreenCells);
    EXPECT_EQ(terminal.clears, 1) << "only the first update clears";
    ExpectTerminalShowsModel();
    // Sent once, known again: the attribute is set where it changes, and a
    // further update of the same model sends no cell.
    std::size_t attributes = 0;
    for (std::size_t at = resent.find("\x1b[0"); at != std::string::npos;
         at = resent.find("\x1b[0", at + 1)) {
        ++attributes;
    }
    EXPECT_EQ(attributes, 3u) << "blank, text, blank";
    terminal.printed = 0;
    Update();
    EXPECT_EQ(terminal.printed, 0);
}

// ------------------------------------------------------ the redraw throttle

std::int64_t clockReads = 0;
// Stands in for the system clock with a fixed time and counts its calls, so that the test can tell
// whether the time was asked for at all.
std::int64_t ClockAt1000() {
    ++clockReads;
    return 1000;
}

TEST(PresentIsDueTest, OnlyAChangedTerminalModelAndThrottledUnlessNow) {
    const struct {
        const char* name;
        ScreenOutput output;
        bool finished, changed, now;
        // Measured against the fixed 1000: 951 is 49 ms ago and still held back, 950 is 50 ms ago
        // and due, 1010 gives -10 and counts as too early.
        std::int64_t lastPresentMs;
        // The clock is expected to be read only once the output, finished and changed checks have
        // passed. `now` lifts the interval but not those checks: an unchanged model is not redrawn
        // even with it.
        bool due, clockRead;
    } cases[] = {
        {"text form", ScreenOutput::kTextForm, false, true, true, -1'000'000, false, false},
        {"no screen at all", ScreenOutput::kNone, false, true, true, -1'000'000, false, false},
        {"finished console", ScreenOutput::kTerminal, true, true, true, -1'000'000, false, false},
        {"model unchanged", ScreenOutput::kTerminal, false, false, true, -1'000'000, false, false},
        {"first redraw", ScreenOutput::kTerminal, false, true, false, -1'000'000, true, true},
        {"49 ms after the last", ScreenOutput::kTerminal, false, true, false, 951, false, true},
        {"50 ms after the last", ScreenOutput::kTerminal, false, true, false, 950, true, true},
        {"just drawn, but now", ScreenOutput::kTerminal, false, true, true, 1000, true, true},
        // A clock that went back (a changed system time) does not redraw early.
        {"last redraw in the future", ScreenOutput::kTerminal, false, true, false, 1010, false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Console console;
        console.output = c.output;
        console.finished = c.finished;
        console.screen.changed = c.changed;
        console.lastPresentMs = c.lastPresentMs;
        clockReads = 0;
        // A value the clock does not return, so the check below proves that the time read was
        // handed back to the caller.
        std::int64_t nowMs = -1;
        EXPECT_EQ(PresentIsDue(console, c.now, ClockAt1000, nowMs), c.due);
        EXPECT_EQ(clockReads, c.clockRead ? 1 : 0) << "the text form pays nothing per record";
        if (c.clockRead) {
            EXPECT_EQ(nowMs, 1000);
        }
    }
}

// --------------------------------------------------------- choosing output

TEST(ChooseScreenOutputTest, TerminalOnlyWhenItCanShowTheWholeScreen) {
    // The cases vary one condition at a time around the limits: 79 against 80 columns, 23 against
    // 24 rows. Output that is not a terminal gets the text form whatever its size or TERM.
    const struct {
        bool terminal;
        const char* term;
        int columns, rows;
        ScreenOutput expected;
    } cases[] = {
        {false, "xterm", 80, 25, ScreenOutput::kTextForm},  // a pipe or a file
        {false, nullptr, 200, 60, ScreenOutput::kTextForm},
        {true, "dumb", 200, 60, ScreenOutput::kTextForm},
        {true, "xterm", 79, 25, ScreenOutput::kTextForm},
        {true, "xterm", 80, 23, ScreenOutput::kTextForm},
        {true, "xterm", 80, 24, ScreenOutput::kTerminal},  // row 25 is empty in every run
        {true, "xterm", 0, 0, ScreenOutput::kTextForm},    // size unknown
        {true, "xterm", 80, 25, ScreenOutput::kTerminal},
        {true, "xterm-256color", 132, 43, ScreenOutput::kTerminal},
        {true, "linux", 80, 25, ScreenOutput::kTerminal},
        {true, nullptr, 80, 25, ScreenOutput::kTerminal},  // TERM unset: not dumb
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseScreenOutput(c.terminal, c.term, c.columns, c.rows), c.expected)
            << "terminal " << c.terminal << " TERM " << (c.term ? c.term : "(unset)") << " "
            << c.columns << " x " << c.rows;
    }
}

}  // namespace
}  // namespace quilmet::console
