// Splitting QUILMET.CFG into lines the way a DOS text file is read.
#include "config/line_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "run_quilmet.h"

namespace quilmet::config {
namespace {

using namespace std::string_literals;

// A byte string as a source; it remembers how far it was read and whether
// it was asked again after reporting its end.
struct StringSource {
    std::string_view bytes;
    std::size_t taken = 0;
    bool endReported = false;
    bool askedAfterEnd = false;
    std::size_t failOnRead = 0;  // 1-based read that fails; 0 never
    std::size_t reads = 0;

    // Hands out up to count bytes; a short read is still a success. The end shows as kIoOk with
    // got at 0, and a failing read also leaves got at 0 but takes no bytes.
    console::IoResult Read(std::uint8_t* into, std::size_t count, std::size_t& got) {
        got = 0;
        // The counter goes up before the comparison, so 1 names the first read, and a failOnRead
        // of 0 can't match.
        if (++reads == failOnRead) return console::kIoAccessDenied;
        if (endReported) askedAfterEnd = true;
        while (got < count && taken < bytes.size())
            into[got++] = static_cast<std::uint8_t>(bytes[taken++]);
        if (got == 0) endReported = true;
        return console::kIoOk;
    }
};

// The reading loop of the configuration, collecting the lines.
template <typename Source>
std::vector<std::string> ReadAllLines(LineReader<Source>& reader) {
    std::vector<std::string> lines;
    for (;;) {
        // Starts as true so that a failing end test that leaves it untouched stops the loop;
        // EXPECT_EQ records the failure but doesn't leave the function.
        bool atEnd = true;
        EXPECT_EQ(AtTextEnd(reader, atEnd), console::kIoOk);
        if (atEnd) break;
        ConfigLine line;
        EXPECT_EQ(ReadConfigLine(reader, line), console::kIoOk);
        // The text is copied out, because line goes away at the end of this round.
        lines.emplace_back(line.View());
        if (lines.size() > 100000) break;  // a reader that never ends
    }
    return lines;
}

struct SplitCase {
    const char* name;
    // A std::string, so that a case can hold NUL bytes. Such a case needs the s suffix, since a
    // plain literal would be cut at its first NUL.
    std::string bytes;
    std::vector<std::string> lines;
};

// A line keeps 128 characters: k128 just fits, while k130 loses its last two and whatever follows
// them up to the line end.
const std::string k130(130, 'A');
const std::string k128(128, 'A');
// Twenty lines of 14 bytes make 280 bytes, well over the 128 that one line keeps. If LF did not
// end a line, this would come out as a single cut line.
const std::string kLfOnly = [] {
    std::string text;
    for (int i = 0; i < 20; ++i) text += "TIME_LIMIT=30\n";
    return text;
}();

// The strings above must stay defined before this table, which copies them during start-up in
// order of definition. Literals are split after \x1A where a hex digit follows, because the escape
// would otherwise swallow the B of "B=2".
const SplitCase kSplitCases[] = {
    {"empty file", "", {}},
    {"CR LF", "A=1\r\nB=2\r\n", {"A=1", "B=2"}},
    {"CR alone", "A=1\rB=2\r", {"A=1", "B=2"}},
    {"no final CR", "A=1\r\nB=2", {"A=1", "B=2"}},
    {"empty lines count", "\r\n\r\nA=1\r\n\r", {"", "", "A=1", ""}},
    {"one CR", "\r", {""}},
    {"LF alone", "A=1\nB=2\n", {"A=1", "B=2"}},
    {"LF lines", kLfOnly, std::vector<std::string>(20, "TIME_LIMIT=30")},
    {"LF then CR: two line ends", "A\n\rB", {"A", "", "B"}},
    {"only one LF after CR belongs to the end", "A\r\n\nB\r\n", {"A", "", "B"}},
    {"mixed ends", "A\r\nB\nC\rD", {"A", "B", "C", "D"}},
    {"empty LF lines count", "\n\nA=1\n", {"", "", "A=1"}},
    {"a long LF line: the rest skipped up to the LF", k130 + "=1\nB=2", {k128, "B=2"}},
    {"Ctrl-Z after LF",
     "A=1\n\x1A"
     "B=2\n",
     {"A=1"}},
    {"CR CR LF", "A\r\r\nB", {"A", "", "B"}},
    {"Ctrl-Z inside a line",
     "A=1\r\nB=2\x1A"
     "C=3\r\n",
     {"A=1", "B=2"}},
    {"Ctrl-Z at a line start",
     "A=1\r\n\x1A"
     "B=2\r\n",
     {"A=1"}},
    {"Ctrl-Z after CR, before LF", "A=1\r\x1A\nB=2", {"A=1"}},
    {"Ctrl-Z first",
     "\x1A"
     "A=1\r\n",
     {}},
    {"128 characters exactly", k128 + "\r\nB", {k128, "B"}},
    {"longer line: rest skipped, = beyond 128 unseen", k130 + "=1;x\r\nB=2\r\n", {k128, "B=2"}},
    {"long last line without CR", k130 + "=1", {k128}},
    {"NUL and bytes above 127", "\0A\xFF=\x80\x1B\r\n"s, {"\0A\xFF=\x80\x1B"s}},
};

TEST(LineReaderTest, SplitsBytesIntoLines) {
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.name);
        // The source holds a view of c.bytes, so the table entry has to outlive the reader.
        LineReader<StringSource> reader{StringSource{c.bytes}};
        EXPECT_EQ(ReadAllLines(reader), c.lines);
        // The reader must remember the end itself. In "A=1\r\nB=2" the end is met while reading
        // B=2, and the following end test has to answer without another read.
        EXPECT_FALSE(reader.source.askedAfterEnd);
    }
}

// The file's first bytes: a UTF-8 byte-order mark is no part of line 1, but
// is kept anywhere else; UTF-16 is named and still read byte by byte.
TEST(LineReaderTest, TextStartSkipsALeadingByteOrderMarkOnly) {
    const struct {
        const char* name;
        std::string bytes;
        // The start that ReadTextStart should name; lines is what the same reader must still
        // deliver afterwards.
        TextStart start;
        std::vector<std::string> lines;
    } cases[] = {
        {"mark, then a line",
         "\xEF\xBB\xBFTIME_LIMIT=30\r\nA=1\r\n",
         TextStart::kUtf8Mark,
         {"TIME_LIMIT=30", "A=1"}},
        {"mark alone", "\xEF\xBB\xBF", TextStart::kUtf8Mark, {}},
        {"mark, then a line end", "\xEF\xBB\xBF\r\nA=1", TextStart::kUtf8Mark, {"", "A=1"}},
        {"mark twice: the second is text",
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "A=1",
         TextStart::kUtf8Mark,
         {"\xEF\xBB\xBF"
          "A=1"}},
        {"mark on line 2 stays",
         "A=1\r\n\xEF\xBB\xBF"
         "B=2",
         TextStart::kPlain,
         {"A=1",
          "\xEF\xBB\xBF"
          "B=2"}},
        {"part of a mark",
         "\xEF\xBB"
         "A=1",
         TextStart::kPlain,
         {"\xEF\xBB"
          "A=1"}},
        {"two bytes of a mark only", "\xEF\xBB", TextStart::kPlain, {"\xEF\xBB"}},
        {"Ctrl-Z inside the mark's place",
         "\xEF\x1A\xBF"
         "A=1",
         TextStart::kPlain,
         {"\xEF"}},
        {"short files", "A", TextStart::kPlain, {"A"}},
        {"empty file", "", TextStart::kPlain, {}},
        {"UTF-16 little-endian",
         "\xFF\xFE"
         "A\0=\0"
         "1\0\r\0\n\0"s,
         TextStart::kUtf16,
         {"\xFF\xFE"
          "A\0=\0"
          "1\0"s,
          "\0"s, "\0"s}},
        {"UTF-16 big-endian", "\xFE\xFF\0A"s, TextStart::kUtf16, {"\xFE\xFF\0A"s}},
        {"FF FE later is text", "A=\xFF\xFE", TextStart::kPlain, {"A=\xFF\xFE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LineReader<StringSource> reader{StringSource{c.bytes}};
        TextStart start = TextStart::kPlain;
        // Has to run before any line is read. Bytes examined here that turn out to be no mark must
        // come back as text: after EF BB, the first line still begins with EF BB.
        EXPECT_EQ(ReadTextStart(reader, start), console::kIoOk);
        EXPECT_EQ(static_cast<int>(start), static_cast<int>(c.start));
        EXPECT_EQ(ReadAllLines(reader), c.lines);
        EXPECT_FALSE(reader.source.askedAfterEnd);
    }
}

TEST(LineReaderTest, TextStartPassesAFailureOn) {
    StringSource source{
        "\xEF\xBB\xBF"
        "A=1"};
    // Set before the reader is built, because the reader gets its own copy of the source. Read 1
    // succeeds and read 2 fails, so the error arrives partway through the examination and must not
    // pass for a plain start.
    source.failOnRead = 2;
    LineReader<StringSource> reader{source};
    TextStart start = TextStart::kPlain;
    EXPECT_EQ(ReadTextStart(reader, start), console::kIoAccessDenied);
}

TEST(LineReaderTest, NothingBehindCtrlZIsRead) {
    // Ctrl-Z stands at a line start, inside a line and in a skipped tail. In the last case it is
    // at index 150, beyond the 128 characters kept, so exactly 151 bytes may be taken.
    const std::string cases[] = {
        "A=1\r\n\x1A"
        "B=2\r\n",
        "A=1\x1A\r\nB=2",
        std::string(200, 'c').replace(150, 1, "\x1A") + "\r\nB=2",  // in a skipped tail
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes);
        LineReader<StringSource> reader{StringSource{bytes}};
        ReadAllLines(reader);
        EXPECT_EQ(reader.source.taken, bytes.find('\x1A') + 1);
        // Starts as false, so the true expected below has to come from the call.
        bool atEnd = false;
        EXPECT_EQ(AtTextEnd(reader, atEnd), console::kIoOk);
        EXPECT_TRUE(atEnd);
        // Asking for the end again must not move the source past Ctrl-Z.
        EXPECT_EQ(reader.source.taken, bytes.find('\x1A') + 1);
    }
}

TEST(LineReaderTest, SourceFailureIsPassedOn) {
    // The first read is the end test's, the next ones the line's.
    for (std::size_t failing : {1u, 2u, 5u}) {
        SCOPED_TRACE(failing);
        StringSource source{"AB\r\nCD\r\n"};
        source.failOnRead = failing;
        LineReader<StringSource> reader{source};
        console::IoResult seen = console::kIoOk;
        // Without a failure, two lines and the end take three rounds, so four are enough and the
        // loop stays finite. seen would then remain kIoOk and fail the check below.
        for (int step = 0; step < 4 && seen == console::kIoOk; ++step) {
            bool atEnd = false;
            seen = AtTextEnd(reader, atEnd);
            if (seen != console::kIoOk || atEnd) break;
            ConfigLine line;
            seen = ReadConfigLine(reader, line);
        }
        EXPECT_EQ(seen, console::kIoAccessDenied);
    }
}

TEST(LineReaderTest, FileSourceReadsAcrossTheFileBuffer) {
    // A CR LF split between two fills of the file layer's buffer, and a long
    // line whose skipped tail runs past the next fill.
    const std::size_t bufferSize = console::File{}.buffer.size();
    std::string bytes;
    std::vector<std::string> expected;
    // Each round adds 13 characters plus CR LF. Stopping at bufferSize - 2 leaves room for at
    // least one pad character before the CR.
    while (bytes.size() + 15 <= bufferSize - 2) {
        bytes += ";comment line\r\n";
        expected.push_back(";comment line");
    }
    // With a buffer of 512 bytes, 34 comment lines fill 510, the pad is one character, the CR
    // lands at offset 511 and the LF opens the next fill.
    const std::string pad(bufferSize - 1 - bytes.size(), ';');
    bytes += pad + "\r\n";  // the CR is the buffer's last byte
    expected.push_back(pad);
    bytes += "TIME_LIMIT=30\r\n";
    expected.push_back("TIME_LIMIT=30");
    // The X lies at offset bufferSize + 16 and the last y at twice bufferSize + 16, so this line
    // crosses another fill.
    bytes += "X" + std::string(bufferSize, 'y') + "\r\nLAST=1";
    // X and 127 of the y characters make up the 128 that are kept.
    expected.push_back("X" + std::string(127, 'y'));
    expected.push_back("LAST=1");

    testing::ScratchDir dir;
    dir.Write("QUILMET.CFG", bytes);
    // On the heap, since a File carries its buffer within itself. FileSource gets a bare pointer,
    // so file must outlive the reader and is closed here.
    auto file = std::make_unique<console::File>();
    ASSERT_EQ(
        console::OpenFile(*file, (dir / "QUILMET.CFG").string(), console::FileAccess::kReadOnly),
        console::kIoOk);
    LineReader<FileSource> reader{FileSource{file.get()}};
    EXPECT_EQ(ReadAllLines(reader), expected);
    EXPECT_EQ(console::CloseFile(*file), console::kIoOk);
}

}  // namespace
}  // namespace quilmet::config
