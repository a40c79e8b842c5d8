// The file layer on every platform: buffered reading and writing, the DOS
// result codes of failed opens and closed files, the two file queries and
// names in any case. The platforms' own cases are file_io_posix_test.cpp
// and file_io_win_test.cpp.
#include "console/file_io.h"
#include "console/file_replacement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>

#include "file_layer_test.h"

namespace quilmet::console {
namespace {

namespace fs = std::filesystem;

// --------------------------------------------------------------- opening

TEST_F(FileLayerTest, OpenFailuresGiveDosNumbers) {
    // A regular file and a directory set up the failures that need an existing entry. A missing
    // last name is code 2, a file used as a directory is code 3, and a directory opened as a file
    // is code 5. SUBDIR gives 5 and not 2 because the name is resolved without regard to case
    // before it is opened.
    Make("plain.txt", "x");
    fs::create_directory("subdir");
    const struct {
        const char* name;
        FileAccess access;
        IoResult code;
    } cases[] = {
        {"missing.bbs", FileAccess::kReadOnly, kIoFileNotFound},
        {"missing.bbs", FileAccess::kReadWrite, kIoFileNotFound},
        {"plain.txt/inside", FileAccess::kReadOnly, kIoPathNotFound},
        {"subdir", FileAccess::kReadWrite, kIoAccessDenied},
        {"SUBDIR", FileAccess::kReadWrite, kIoAccessDenied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same File serves every row, so a failed open has to leave it closed and fit for the
        // next attempt.
        File& f = *file;
        EXPECT_EQ(OpenFile(f, c.name, c.access), c.code);
        EXPECT_FALSE(IsOpen(f));
    }
}

// -------------------------------------------------------------- reading

TEST_F(FileLayerTest, ReadsWholeRecordsThenShortReadIs100) {
    // 500 bytes are two records of 240 and a rest of 20. As 7 is odd, the first 256 bytes take
    // every value once, among them zero, line ends and 0x1A, so a read that treated one of them
    // specially would show.
    std::string data;
    for (int i = 0; i < 500; ++i) data += static_cast<char>(i * 7);
    Make("USER.BBS", data);
    ASSERT_EQ(OpenFile(*file, "USER.BBS", FileAccess::kReadWrite), kIoOk);
    IoResult result;
    EXPECT_EQ(Read(*file, 240, result), data.substr(0, 240));
    EXPECT_EQ(result, kIoOk);
    EXPECT_EQ(Read(*file, 240, result), data.substr(240, 240));
    EXPECT_EQ(result, kIoOk);
    Read(*file, 240, result);  // 20 bytes left: a partial record
    EXPECT_EQ(result, kIoReadBeyondEnd);
    // The short read has used up the last 20 bytes. Were they still waiting, this one-byte read
    // would succeed.
    Read(*file, 1, result);
    EXPECT_EQ(result, kIoReadBeyondEnd);
    // A failed read does not stick to the file: the close reports its own success.
    EXPECT_EQ(CloseFile(*file), kIoOk);
}

TEST_F(FileLayerTest, ReadOfAnEmptyFileIs100) {
    Make("empty", "");
    ASSERT_EQ(OpenFile(*file, "empty", FileAccess::kReadOnly), kIoOk);
    IoResult result;
    Read(*file, 1, result);
    EXPECT_EQ(result, kIoReadBeyondEnd);
    // ReadSome treats the end as success with a count of 0, where a read of a fixed count fails
    // with 100. The count starts at 99 so that the 0 must come from the call.
    std::size_t got = 99;
    char byte;
    EXPECT_EQ(ReadSome(*file, &byte, 1, got), kIoOk);
    EXPECT_EQ(got, 0u);
}

TEST_F(FileLayerTest, ReadsAcrossTheBufferBoundary) {
    std::string data;
    // The values repeat every 251 bytes, a prime that divides neither 838 nor a power of two, so a
    // block lost or read twice at a buffer's edge shifts the pattern and is noticed.
    for (int i = 0; i < 200000; ++i) data += static_cast<char>(i % 251);
    Make("big", data);
    ASSERT_EQ(OpenFile(*file, "big", FileAccess::kReadOnly), kIoOk);
    std::string back;
    IoResult result = kIoOk;
    while (back.size() + 838 <= data.size()) back += Read(*file, 838, result);
    EXPECT_EQ(result, kIoOk);
    EXPECT_EQ(back, data.substr(0, back.size()));
    // 238 reads of 838 bytes make 199444, which leaves 556 of the 200000: too few for one more
    // record.
    Read(*file, 838, result);
    EXPECT_EQ(result, kIoReadBeyondEnd);
}

// ------------------------------------------------------ closed files: 103

TEST_F(FileLayerTest, EveryOperationOnAClosedFileIs103) {
    Make("data", "abc");
    char bytes[4] = {};
    std::size_t got = 0;
    std::uint64_t size = 0;
    bool atEnd = false;
    // Each operation is wrapped to take just the File, so that one loop can try it in all three
    // closed states. What the calls fill in lives outside the table, captured by reference.
    const struct {
        const char* operation;
        std::function<IoResult(File&)> call;
    } operations[] = {
        {"ReadBytes", [&](File& f) { return ReadBytes(f, bytes, 1); }},
        {"ReadSome", [&](File& f) { return ReadSome(f, bytes, 1, got); }},
        {"WriteBytes", [&](File& f) { return WriteBytes(f, "x", 1); }},
        {"FlushFile", [&](File& f) { return FlushFile(f); }},
        {"SeekFile", [&](File& f) { return SeekFile(f, 0); }},
        {"FileSize", [&](File& f) { return FileSize(f, size); }},
        {"AtEndOfFile", [&](File& f) { return AtEndOfFile(f, atEnd); }},
        {"CloseFile", [&](File& f) { return CloseFile(f); }},
    };
    for (const auto& op : operations) {
        SCOPED_TRACE(op.operation);
        // Never opened.
        *file = File{};
        // A default File counts as closed, so the assignment above also clears whatever the row
        // before left behind.
        EXPECT_EQ(op.call(*file), kIoNotOpen);
        // Opened and closed again, by either way out.
        ASSERT_EQ(OpenFile(*file, "data", FileAccess::kReadWrite), kIoOk);
        ASSERT_EQ(CloseFile(*file), kIoOk);
        // For the CloseFile row this is a second close, which is refused like any other call.
        EXPECT_EQ(op.call(*file), kIoNotOpen);
        ASSERT_EQ(OpenFile(*file, "data", FileAccess::kReadWrite), kIoOk);
        AbandonFile(*file);
        EXPECT_EQ(op.call(*file), kIoNotOpen);
    }
    // The file was opened for writing twice per row, also after the refused WriteBytes calls, yet
    // their "x" never arrived: a refused write is not kept for a later open.
    EXPECT_EQ(Contents("data"), "abc");
    AbandonFile(*file);  // closing twice is harmless
}

// -------------------------------------------------------------- writing

TEST_F(FileLayerTest, BufferedWritesReachTheFileExactly) {
    // Opening for reading and writing does not create a file, as the missing.bbs row shows, so an
    // empty one has to be there first.
    Make("USERLOG.DBF", "");
    ASSERT_EQ(OpenFile(*file, "USERLOG.DBF", FileAccess::kReadWrite), kIoOk);
    // Pieces of awkward sizes, together more than one buffer.
    std::string expected;
    // The seven pieces add up to 141253 bytes. After the first three the position is 4872, so the
    // piece of 65536 starts at an uneven place, and the last one is larger than the buffer by
    // itself.
    for (std::size_t piece : {1u, 4033u, 838u, 65536u, 838u, 7u, 70000u}) {
        std::string bytes;
        for (std::size_t i = 0; i < piece; ++i) {
            // The value depends on the position in the whole file, not in the piece: expected
            // grows only after the piece is complete. A byte that lands a few places off therefore
            // differs.
            bytes += static_cast<char>((expected.size() + i) * 13 % 256);
        }
        ASSERT_EQ(WriteBytes(*file, bytes.data(), bytes.size()), kIoOk);
        expected += bytes;
    }
    // Contents looks the file up by name, so bytes still held in the buffer would be absent from
    // it without this flush.
    ASSERT_EQ(FlushFile(*file), kIoOk);
    EXPECT_EQ(Contents("USERLOG.DBF"), expected) << "after the flush";

    // The flush must leave the position at the end, so that this byte is appended, and the close
    // must write what is still pending.
    ASSERT_EQ(WriteBytes(*file, "\x1A", 1), kIoOk);
    expected += '\x1A';
    ASSERT_EQ(CloseFile(*file), kIoOk);
    EXPECT_EQ(Contents("USERLOG.DBF"), expected) << "after the close";
}

TEST_F(FileLayerTest, SeekThenWritePatchesBytes) {
    Make("table", "ABCDEFGH");
    ASSERT_EQ(OpenFile(*file, "table", FileAccess::kReadWrite), kIoOk);
    // These two bytes may still be buffered when the seek comes. They belong at offset 0 and must
    // not move to offset 4 with the new position.
    ASSERT_EQ(WriteBytes(*file, "ab", 2), kIoOk);
    ASSERT_EQ(SeekFile(*file, 4), kIoOk);
    ASSERT_EQ(WriteBytes(*file, "xy", 2), kIoOk);
    ASSERT_EQ(SeekFile(*file, 10), kIoOk);  // past the end: the gap reads as zeros
    ASSERT_EQ(WriteBytes(*file, "Z", 1), kIoOk);
    // This goes back to a byte written earlier through the same handle: the later write has to
    // win, turning "ab" into "a-".
    ASSERT_EQ(SeekFile(*file, 1), kIoOk);
    ASSERT_EQ(WriteBytes(*file, "-", 1), kIoOk);
    ASSERT_EQ(CloseFile(*file), kIoOk);
    // The length 11 is given because the text holds two zero bytes, at offsets 8 and 9, where a
    // plain C string would end.
    EXPECT_EQ(Contents("table"), std::string("a-CDxyGH\0\0Z", 11));
}

TEST_F(FileLayerTest, ReadingAndWritingShareOnePosition) {
    Make("mixed", "ABCDEFGH");
    ASSERT_EQ(OpenFile(*file, "mixed", FileAccess::kReadWrite), kIoOk);
    // The position runs 0, 3 after "ABC", 4 after the written byte and 6 after "EF". The write
    // replaces the D at offset 3, although the buffer had already read past it.
    IoResult result;
    EXPECT_EQ(Read(*file, 3, result), "ABC");
    // The read buffered the whole file; the write still lands after "ABC".
    ASSERT_EQ(WriteBytes(*file, "1", 1), kIoOk);
    // And a read after a write goes on behind it.
    EXPECT_EQ(Read(*file, 2, result), "EF");
    EXPECT_EQ(result, kIoOk);
    ASSERT_EQ(SeekFile(*file, 0), kIoOk);
    // Read back before the close, the file must show the 1 and not the D that was buffered first.
    EXPECT_EQ(Read(*file, 8, result), "ABC1EFGH");
    ASSERT_EQ(CloseFile(*file), kIoOk);
    EXPECT_EQ(Contents("mixed"), "ABC1EFGH");
}

TEST_F(FileLayerTest, AtEndOfFileFollowsThePosition) {
    Make("three", "abc");
    ASSERT_EQ(OpenFile(*file, "three", FileAccess::kReadWrite), kIoOk);
    // The steps build on each other and must run in this order. The position goes 0, 2, 3, 0, 3,
    // 5, 4, while the size is 3 until the append makes it 5.
    const struct {
        const char* step;
        std::function<void()> act;
        bool atEnd;
    } steps[] = {
        {"just opened", [] {}, false},
        {"two of three read",
         [&] {
             IoResult r;
             Read(*file, 2, r);
         },
         false},
        {"all read",
         [&] {
             IoResult r;
             Read(*file, 1, r);
         },
         true},
        {"back to the start", [&] { SeekFile(*file, 0); }, false},
        {"seek to the end", [&] { SeekFile(*file, 3); }, true},
        {"appended, still buffered", [&] { WriteBytes(*file, "de", 2); }, true},
        {"back one", [&] { SeekFile(*file, 4); }, false},
    };
    for (const auto& s : steps) {
        s.act();
        // Set to the opposite of what is expected, so that a call which leaves it untouched fails
        // the check.
        bool atEnd = !s.atEnd;
        EXPECT_EQ(AtEndOfFile(*file, atEnd), kIoOk) << s.step;
        EXPECT_EQ(atEnd, s.atEnd) << s.step;
    }
    // The size includes the two appended bytes, and asking for it needs no flush by the caller.
    std::uint64_t size = 0;
    EXPECT_EQ(FileSize(*file, size), kIoOk);
    EXPECT_EQ(size, 5u);
    ASSERT_EQ(CloseFile(*file), kIoOk);

    Make("empty", "");
    ASSERT_EQ(OpenFile(*file, "empty", FileAccess::kReadOnly), kIoOk);
    // An empty file is at its end from the start, without a read having failed first.
    bool atEnd = false;
    EXPECT_EQ(AtEndOfFile(*file, atEnd), kIoOk);
    EXPECT_TRUE(atEnd);
}

// A file that another program appends to while it is read, as the BBS may
// add a user during an export: the end moves with it, whether the buffer
// was used up or still holds bytes when the new ones arrive.
TEST_F(FileLayerTest, AtEndOfFileFollowsAFileThatGrows) {
    const std::string start(70000, 's');  // more than one buffer's worth
    Make("growing", start);
    ASSERT_EQ(OpenFile(*file, "growing", FileAccess::kReadOnly), kIoOk);
    IoResult result;
    bool atEnd = true;
    // 1000 of the 70000 bytes stay unread, so the buffer still holds data when the file grows.
    EXPECT_EQ(Read(*file, 69000, result), std::string(69000, 's'));
    {
        // The stream has a block of its own: its destructor closes it, which puts the bytes into
        // the file before the next read.
        std::ofstream append("growing", std::ios::binary | std::ios::app);
        append << "new";
    }
    // 1003 is the old rest of 1000 plus the 3 new bytes. The read has to empty the buffer and then
    // ask the file again, not take the end it saw earlier as final.
    EXPECT_EQ(Read(*file, 1003, result), std::string(1000, 's') + "new");
    ASSERT_EQ(result, kIoOk);
    ASSERT_EQ(AtEndOfFile(*file, atEnd), kIoOk);
    EXPECT_TRUE(atEnd);
    {
        std::ofstream append("growing", std::ios::binary | std::ios::app);
        append << "later";
    }
    ASSERT_EQ(AtEndOfFile(*file, atEnd), kIoOk);
    EXPECT_FALSE(atEnd) << "the end test sees what was appended after the buffer ran dry";
    // The end test may look ahead into the file but must not use anything up: the read still
    // starts with the "l".
    EXPECT_EQ(Read(*file, 5, result), "later");
    ASSERT_EQ(AtEndOfFile(*file, atEnd), kIoOk);
    EXPECT_TRUE(atEnd);
}

// ---------------------------------------------------------- file queries

TEST_F(FileLayerTest, FileExistsForEveryKindOfEntry) {
    // Existence covers hidden files and directories too. A path that leads through a missing
    // directory or through a plain file is simply false, as is the empty name.
    Make("plain.txt", "x");
    Make(".hidden", "");
    fs::create_directory("subdir");
    const struct {
        const char* name;
        bool exists;
    } cases[] = {
        {"plain.txt", true},       {"PLAIN.TXT", true},  // resolved as DOS resolves names
        {".hidden", true},         {"subdir", true},       {"SubDir", true}, {"missing", false},
        {"nodir/USER.BBS", false}, {"plain.txt/x", false}, {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileExists(c.name), c.exists) << "\"" << c.name << "\"";
    }
}

TEST_F(FileLayerTest, FileSizeOfOpenableFiles) {
    Make("empty", "");
    Make("user.bbs", std::string(480, 'u'));
    fs::create_directory("subdir");
    // The size tells an empty file, 0, from one that cannot be opened, -1. A directory exists for
    // FileExists but has no size here.
    const struct {
        const char* name;
        std::int64_t size;
    } cases[] = {
        {"empty", 0},
        {"user.bbs", 480},
        {"USER.BBS", 480},
        {"missing", -1},
        {"nodir/missing", -1},
        {"subdir", -1},  // a directory cannot be opened for writing
        {"", -1},
    };
    for (const auto& c : cases) {
        // Failure shows only in the returned -1. The code is set to success in every row, and its
        // start value of 99 proves that the call sets it.
        IoResult unchecked = 99;
        EXPECT_EQ(FileSizeOf(c.name, unchecked), c.size) << "\"" << c.name << "\"";
        EXPECT_EQ(unchecked, kIoOk) << "\"" << c.name << "\"";
    }
}

// ------------------------------------------------------ name resolution

TEST_F(FileLayerTest, LowerCaseFileUsedByItsUpperCaseName) {
    Make("user.bbs", "hello");
    ASSERT_EQ(OpenFile(*file, "USER.BBS", FileAccess::kReadWrite), kIoOk);
    // The open file remembers the name found in the directory, not the one asked for.
    EXPECT_EQ(file->path.View(), "user.bbs");
    IoResult result;
    EXPECT_EQ(Read(*file, 5, result), "hello");
    EXPECT_EQ(result, kIoOk);
    // Without this seek the J would go behind the five bytes read and give "helloJ".
    ASSERT_EQ(SeekFile(*file, 0), kIoOk);
    ASSERT_EQ(WriteBytes(*file, "J", 1), kIoOk);
    ASSERT_EQ(CloseFile(*file), kIoOk);
    // The lower-case file was changed; no second file appeared.
    EXPECT_EQ(Contents("user.bbs"), "Jello");
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

// Each File has its own position and buffer, so reading one and writing the other do not disturb
// each other. Here the names asked for are in lower case and the files in upper case.
TEST_F(FileLayerTest, TwoFilesOpenAtOnce) {
    Make("UL_BLANK.DBF", "template");
    Make("USERLOG.DBF", "");
    ASSERT_EQ(OpenFile(*file, "ul_blank.dbf", FileAccess::kReadWrite), kIoOk);
    ASSERT_EQ(OpenFile(*other, "userlog.dbf", FileAccess::kReadWrite), kIoOk);
    IoResult result;
    std::string header = Read(*file, 8, result);
    ASSERT_EQ(result, kIoOk);
    ASSERT_EQ(WriteBytes(*other, header.data(), header.size()), kIoOk);
    EXPECT_EQ(CloseFile(*other), kIoOk);
    EXPECT_EQ(CloseFile(*file), kIoOk);
    EXPECT_EQ(Contents("USERLOG.DBF"), "template");
    EXPECT_EQ(Contents("UL_BLANK.DBF"), "template");
}

// --------------------------------------------------------------- write-behind

// A file written behind gets every byte where it belongs: records and odd
// pieces, across the ring's end many times and through a flush and a seek.
TEST_F(FileLayerTest, WrittenBehindReachesTheFileExactly) {
    constexpr std::size_t kRecord = 838;
    constexpr std::size_t kHeader = 4033;
    constexpr int kRecords = 12000;  // about 10 MB: three times round the ring and more
    Make("USERLOG.DBF", "");
    ASSERT_EQ(OpenFile(*file, "USERLOG.DBF", FileAccess::kReadWrite), kIoOk);
    // Writing behind is switched on after the open and before the first write. The size passed is
    // the smallest that has this effect.
    ASSERT_EQ(StartWriteBehind(*file, kWriteBehindFrom), kIoOk);
    // Without this check the test would also pass with ordinary buffering and prove nothing about
    // the ring.
    ASSERT_NE(file->behind, nullptr);

    std::string expected;
    // The seed shifts the pattern, so neighbouring records differ and one written in another's
    // place is noticed. Only seeds 251 apart give the same bytes.
    auto pattern = [&](std::size_t count, int seed) {
        std::string bytes;
        for (std::size_t i = 0; i < count; ++i)
            bytes += static_cast<char>((i * 7 + seed * 31) % 251);
        return bytes;
    };
    const std::string header = pattern(kHeader, 1);
    ASSERT_EQ(WriteBytes(*file, header.data(), header.size()), kIoOk);
    expected += header;
    // The flush may return only when the writer has put everything into the file, since the
    // contents are compared at once.
    ASSERT_EQ(FlushFile(*file), kIoOk);
    EXPECT_EQ(Contents("USERLOG.DBF"), expected) << "after the header's flush";

    for (int record = 0; record < kRecords; ++record) {
        SCOPED_TRACE("record " + std::to_string(record));
        // Twelve records, 999 to 11999, are preceded by a piece. Its length is the record number
        // modulo 97: 29 bytes at 999, 59 at 1999, and never 0.
        if (record % 1000 == 999) {
            // An odd piece now and then: the records after it lie elsewhere
            // in the ring.
            const std::string piece = pattern(static_cast<std::size_t>(record % 97), record);
            ASSERT_EQ(WriteBytes(*file, piece.data(), piece.size()), kIoOk);
            expected += piece;
        }
        const std::string bytes = pattern(kRecord, record);
        ASSERT_EQ(WriteBytes(*file, bytes.data(), kRecord), kIoOk);
        expected += bytes;
        // This happens once, after 6001 records or about 5 MB, when the ring has already wrapped.
        // The records that follow must go on where the flush stopped.
        if (record == kRecords / 2) {
            ASSERT_EQ(FlushFile(*file), kIoOk);
            ASSERT_EQ(Contents("USERLOG.DBF"), expected) << "after a flush in the middle";
        }
    }

    // No flush has come since the middle, so the size must count bytes the writer may not have
    // written yet.
    std::uint64_t size = 0;
    ASSERT_EQ(FileSize(*file, size), kIoOk);
    EXPECT_EQ(size, expected.size());
    ASSERT_EQ(WriteBytes(*file, "\x1A", 1), kIoOk);
    expected += '\x1A';
    // The patch goes back into the header, far behind the writer. What is pending at the end, the
    // 0x1A included, must still land at its own offset.
    ASSERT_EQ(SeekFile(*file, 4), kIoOk);
    ASSERT_EQ(WriteBytes(*file, "\x01\x02\x03\x04", 4), kIoOk);
    // The replacement is taken as a C string, which works because none of its four bytes is zero.
    expected.replace(4, 4, "\x01\x02\x03\x04");
    ASSERT_EQ(CloseFile(*file), kIoOk);
    EXPECT_EQ(file->behind, nullptr) << "the ring is given back at the close";
    // Compared as a plain truth value, so that a failure does not print two texts of 10 MB.
    EXPECT_TRUE(Contents("USERLOG.DBF") == expected);
}

// A file expected to stay small is not written behind. An abandoned file
// written behind stops its writer and keeps nothing pending.
TEST_F(FileLayerTest, WrittenBehindOnlyWhenLargeAndAbandonedWithItsWriter) {
    Make("small", "");
    ASSERT_EQ(OpenFile(*file, "small", FileAccess::kReadWrite), kIoOk);
    // One byte below the limit the call still succeeds but starts nothing. Its result therefore
    // does not tell whether a ring is in use; the behind pointer does.
    ASSERT_EQ(StartWriteBehind(*file, kWriteBehindFrom - 1), kIoOk);
    EXPECT_EQ(file->behind, nullptr);
    ASSERT_EQ(CloseFile(*file), kIoOk);
    // A closed file is refused even when the size is large enough.
    EXPECT_EQ(StartWriteBehind(*file, kWriteBehindFrom), kIoNotOpen);

    Make("abandoned", "");
    ASSERT_EQ(OpenFile(*file, "abandoned", FileAccess::kReadWrite), kIoOk);
    ASSERT_EQ(StartWriteBehind(*file, kWriteBehindFrom), kIoOk);
    const std::string block(3 << 20, 'x');  // the writer runs after the first block
    ASSERT_EQ(WriteBytes(*file, block.data(), block.size()), kIoOk);
    AbandonFile(*file);
    EXPECT_FALSE(IsOpen(*file));
    EXPECT_EQ(file->behind, nullptr);
    // How much the writer managed before it was stopped depends on timing, so only the upper limit
    // of 3145728 bytes is certain.
    EXPECT_LE(Contents("abandoned").size(), block.size());
}

// ------------------------------------------------------ temporary names

TEST(TemporaryNameTest, HiddenBesideTheTargetWithSixDigitsOrCapitals) {
    // Only text is built here, no file is made. The separators are an argument, so both platforms'
    // rules can be tried on either. The name gains 8 characters, a dot and ".XXXXXX": 4087 become
    // 4095, which fits with the closing zero, and 4088 do not.
    const struct {
        std::string target;
        std::string_view separators;
        std::string pattern;  // empty: it does not fit
    } cases[] = {
        {"USERLOG.DBF", "/", ".USERLOG.DBF.XXXXXX"},
        {"board/USERLOG.DBF", "/", "board/.USERLOG.DBF.XXXXXX"},
        {"/srv/bbs/data/USERLOG.DBF", "/", "/srv/bbs/data/.USERLOG.DBF.XXXXXX"},
        {"a\\b:USERLOG.DBF", "/", ".a\\b:USERLOG.DBF.XXXXXX"},  // a POSIX name may hold both
        {"C:\\BBS\\USERLOG.DBF", "/\\:", "C:\\BBS\\.USERLOG.DBF.XXXXXX"},
        {"C:USERLOG.DBF", "/\\:", "C:.USERLOG.DBF.XXXXXX"},
        {std::string(4087, 'a'), "/", "." + std::string(4087, 'a') + ".XXXXXX"},
        {std::string(4088, 'a'), "/", ""},
    };
    for (const auto& c : cases) {
        // Cut to 40 characters because two of the targets are over 4000 long.
        SCOPED_TRACE(c.target.substr(0, 40));
        PathBuffer temporary{};
        ASSERT_EQ(TemporaryPattern(c.target, c.separators, temporary), !c.pattern.empty());
        if (c.pattern.empty()) continue;
        EXPECT_EQ(std::string(temporary.data()), c.pattern);
        // The six places at the end are overwritten in the buffer itself; the rest of the name
        // stays. Seed 0 spells six zeros.
        SpellTemporaryName(temporary, 0);
        EXPECT_EQ(std::string(temporary.data()),
                  c.pattern.substr(0, c.pattern.size() - 6) + "000000");
    }
    PathBuffer temporary{};
    ASSERT_TRUE(TemporaryPattern("USERLOG.DBF", "/", temporary));
    // The seed's digits in base 36, the lowest first.
    SpellTemporaryName(temporary, 35 + 1 * 36 + 10 * 36 * 36 * 36 * 36 * 36);
    // 35 is Z, then comes 1, three places are 0, and the 10 for the fifth power of 36 is A.
    EXPECT_EQ(std::string(temporary.data()), ".USERLOG.DBF.Z1000A");
}

// Two handles are on the same file only when both the device and the file
// number match: the same number on another device (a table on another
// mount with the user file's inode number) is another file.
TEST(FileIdentityTest, SameOnlyOnTheSameDeviceAndNumber) {
    // An identity is a device, a number and whether they are known. An unknown one matches
    // nothing, not even another unknown one with equal values, so two failed look-ups do not pass
    // for the same file.
    const struct {
        const char* what;
        FileIdentity one, other;
        bool same;
    } cases[] = {
        {"same device and number", {8, 12, true}, {8, 12, true}, true},
        {"same number on another device", {8, 12, true}, {9, 12, true}, false},
        {"another number on the same device", {8, 12, true}, {8, 13, true}, false},
        {"one unknown", {8, 12, true}, {8, 12, false}, false},
        {"both unknown", {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SameIdentity(c.one, c.other), c.same);
        // The answer must not depend on which of the two comes first.
        EXPECT_EQ(SameIdentity(c.other, c.one), c.same);
    }
}

}  // namespace
}  // namespace quilmet::console
