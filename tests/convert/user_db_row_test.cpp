// A row of NG's `users` table made the 460-byte record the same user has
// in a USER.BBS: every column at its offset, the signed ones back to the
// bytes the record held, and every value the record cannot hold refused.
#include "convert/user_db_row.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "convert/decode_user_record.h"
#include "convert/user_record.h"
#include "record_builders.h"

namespace quilmet::convert {
namespace {

using console::DatabaseRow;
using console::DatabaseValue;
using Kind = DatabaseValue::Kind;

// An unknown name adds a non-fatal failure and gives index 0, so the caller still writes inside
// row.values and the test goes on, but is reported as failed. A mistyped column therefore
// overwrites column 0 instead of indexing out of range.
std::size_t IndexOf(std::string_view name) {
    for (std::size_t i = 0; i < kUserDbColumnCount; ++i) {
        if (UserDbColumnAt(i).name == name) return i;
    }
    ADD_FAILURE() << "no column " << name;
    return 0;
}

// A row of zeros and empty texts, as a user NG keeps nothing of.
struct RowBuilder {
    DatabaseRow row;
    // Doubles as the offset in row.bytes at which the next text is put.
    std::size_t kept = 0;  // bytes of the row's texts so far
    // Gives each column a value of the kind its form asks for, so that a test changes one column
    // and a fault can only come from that one. Byte columns start as empty texts of kind kText,
    // not as blobs.
    RowBuilder() {
        for (std::size_t i = 0; i < kUserDbColumnCount; ++i) {
            const ColumnForm form = UserDbColumnAt(i).form;
            if (form == ColumnForm::kText || form == ColumnForm::kBytes) {
                Text(UserDbColumnAt(i).name, "");
            } else {
                Integer(UserDbColumnAt(i).name, 0);
            }
        }
    }
    // Replaces the whole value, with text offset and length 0. The setters return the builder so
    // that calls chain on a temporary, which lives until the end of the full expression and so
    // outlasts a call that is handed its row.
    RowBuilder& Integer(std::string_view column, std::int64_t value) {
        row.values[IndexOf(column)] = {Kind::kInteger, 0, 0, value};
        return *this;
    }
    // The text's bytes, as the reader keeps them: at most kKeptValueBytes.
    RowBuilder& Text(std::string_view column, std::string_view bytes, Kind kind = Kind::kText) {
        // Only the first kKeptValueBytes are copied, but the value's length is the full size, so a
        // reader of the row can tell that a text was cut.
        const std::size_t keep = std::min(bytes.size(), console::kKeptValueBytes);
        // Texts are packed one after another. Setting a column twice leaves the first text's bytes
        // in place and points the value at the new ones; all the texts given to one builder must
        // together fit row.bytes.
        std::copy_n(bytes.data(), keep, row.bytes.data() + kept);
        row.values[IndexOf(column)] = {kind, static_cast<std::uint16_t>(kept),
                                       static_cast<std::uint32_t>(bytes.size()), 0};
        kept += keep;
        return *this;
    }
    // For the kinds the other two setters cannot make, such as NULL and a real number.
    RowBuilder& Value(std::string_view column, DatabaseValue value) {
        row.values[IndexOf(column)] = value;
        return *this;
    }
};

// Copies `count` bytes from `offset` on; the two together must not pass the end of the record. The
// casts are there because iterator arithmetic is signed.
std::vector<std::uint8_t> RecordBytes(const UserRecord& record, std::size_t offset,
                                      std::size_t count) {
    return {record.bytes.begin() + static_cast<std::ptrdiff_t>(offset),
            record.bytes.begin() + static_cast<std::ptrdiff_t>(offset + count)};
}

TEST(UserDbRowTest, ColumnsReadAreTheRecordsMembersAndDoNotOverlap) {
    // Collects the record bytes claimed so far. insert().second is false for a byte already in the
    // set, so two overlapping columns are reported at the exact byte they share.
    std::set<std::size_t> bytes;
    for (std::size_t i = 0; i < kUserDbColumnCount; ++i) {
        const UserDbColumn& column = UserDbColumnAt(i);
        SCOPED_TRACE(std::string(column.name));
        // A column may end exactly at the record's end, hence "less or equal".
        EXPECT_LE(column.offset + column.size, kMaximus3RecordSize);
        for (std::size_t at = column.offset; at < column.offset + column.size; ++at) {
            EXPECT_TRUE(bytes.insert(at).second) << "byte " << at << " read twice";
        }
    }
    // Byte 140, Maximus 2's privilege, is not kept by NG: the level is at 404.
    EXPECT_EQ(bytes.count(140), 0u);
    EXPECT_EQ(UserDbColumnAt(kUserDbColumnCount - 1).name, "priv");
}

TEST(UserDbRowTest, EachValueLandsAtItsOffsetAsTheRecordHoldsIt) {
    // One column is set per case and the rest stay zero. The bytes are least significant first:
    // times 0x1234 gives 0x34 at 128 and 0x12 at 129. Some columns take a signed and an unsigned
    // reading of the same byte, so def_proto -8 gives 248 and 249 gives 249.
    const struct {
        std::string_view column;
        std::int64_t value;
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"times", 0x1234, 128, {0x34, 0x12}},
        {"times", 65535, 128, {0xFF, 0xFF}},
        {"video", 1, 133, {1}},
        {"nulls", 255, 134, {255}},
        {"bits", 0x40, 135, {0x40}},
        {"bits2", 0x1A02, 138, {0x02, 0x1A}},  // byte 138 is the low byte
        {"delflag", 3, 164, {3, 0}},
        {"width", 132, 174, {132}},
        {"len", 25, 175, {25}},
        {"credit", 500, 176, {0xF4, 0x01}},
        {"debit", 65535, 178, {0xFF, 0xFF}},
        {"xp_date_date", 0x1C21, 182, {0x21, 0x1C}},
        {"xp_date_time", 0x645C, 184, {0x5C, 0x64}},
        {"xp_mins", 125, 186, {125, 0, 0, 0}},
        {"xp_mins", -1, 186, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"xp_flag", 3, 190, {3}},
        {"ludate_date", 0x2821, 192, {0x21, 0x28}},
        {"ludate_time", 0x48A0, 194, {0xA0, 0x48}},
        // xkeys: byte k of the record is (xkeys >> 8k) & 0xFF, also for
        // keys 25 to 32, which NG's C int makes a negative number.
        {"xkeys", 0x04030201, 196, {1, 2, 3, 4}},
        {"xkeys", -2147483647 - 1, 196, {0, 0, 0, 0x80}},
        {"xkeys", 0x80000001LL, 196, {1, 0, 0, 0x80}},  // the unsigned reading too
        {"lang", 5, 200, {5}},
        {"def_proto", -1, 201, {255}},  // "none", 255, is stored as -1
        {"def_proto", -8, 201, {248}},
        {"def_proto", 249, 201, {249}},
        {"up", 1, 202, {1, 0, 0, 0}},
        {"up", -2, 202, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"down", 0x7FFFFFFF, 206, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"downtoday", -1, 210, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"priv", 100, 404, {100, 0}},
        {"priv", 65535, 404, {0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.column << " = " << c.value);
        UserRecord record;
        const RowVerdict verdict =
            BuildUserRecord(RowBuilder{}.Integer(c.column, c.value).row, record);
        ASSERT_EQ(verdict.fault, RowFault::kNone);
        EXPECT_EQ(RecordBytes(record, c.offset, c.bytes.size()), c.bytes);
        // Nothing else but the record's length byte.
        UserRecord expected;
        expected.bytes.fill(0);
        // The row is otherwise zero, yet byte 161 is 23: BuildUserRecord sets it itself.
        expected.bytes[161] = 23;
        for (std::size_t i = 0; i < c.bytes.size(); ++i) expected.bytes[c.offset + i] = c.bytes[i];
        // Comparing the whole record, not just the column's own bytes, catches a value written too
        // wide or to a second place.
        EXPECT_EQ(record.bytes, expected.bytes);
    }
}

TEST(UserDbRowTest, TextsAreTheirBytesEndedByANulWhereShorterThanTheMember) {
    UserRecord record;
    // A fill that is not zero shows the bytes BuildUserRecord fails to write, the NULs behind
    // short texts above all.
    record.bytes.fill(0xEE);
    // One short of the 36-byte member, so exactly one NUL must follow it.
    const std::string name(35, 'N');
    // The length is given because the literal holds NULs; without it the string would end after
    // two bytes. The 16 bytes fill the member, and those after an inner NUL must survive.
    const std::string pwd("\x01\x02\x00\xFFpassword\x00\x00\x00\x09", 16);
    ASSERT_EQ(BuildUserRecord(RowBuilder{}
                                  .Text("name", name)
                                  .Text("city", "Bj\x94rnstad")         // code page 437, not UTF-8
                                  .Text("alias", std::string(21, 'A'))  // fills it, no NUL
                                  .Text("phone", "555-1234")
                                  .Text("pwd", pwd, Kind::kBlob)
                                  .row,
                              record)
                  .fault,
              RowFault::kNone);
    EXPECT_EQ(RecordBytes(record, 0, 36), testing_support::Bytes(name + '\0'));
    EXPECT_EQ(RecordBytes(record, 36, 10),
              testing_support::Bytes(std::string("Bj\x94rnstad\0", 10)));
    EXPECT_EQ(RecordBytes(record, 72, 21), testing_support::Bytes(std::string(21, 'A')));
    // The rest of the member is cleared, not only ended: 8 characters and 7 NULs make 15 bytes.
    EXPECT_EQ(RecordBytes(record, 93, 15),
              testing_support::Bytes(std::string("555-1234", 8) + std::string(7, '\0')));
    EXPECT_EQ(RecordBytes(record, 112, 16), testing_support::Bytes(pwd));
    // A NULL text (the schema allows it for all but the name) is empty.
    ASSERT_EQ(BuildUserRecord(RowBuilder{}.Value("city", {}).Value("pwd", {}).row, record).fault,
              RowFault::kNone);
    // The same record is built into again, so the city of the first build must be gone from all 36
    // bytes.
    EXPECT_EQ(RecordBytes(record, 36, 36), std::vector<std::uint8_t>(36, 0));
}

TEST(UserDbRowTest, AValueTheRecordCannotHoldNamesItsFaultAndColumn) {
    const DatabaseValue null{};
    const DatabaseValue real{Kind::kReal, 0, 0, 0};
    // Each case owns a copy of its builder, taken from the reference the chain returns before the
    // temporary dies. Texts are held as offsets into row.bytes, so they stay right in the copy.
    // Sizes and numbers lie just past the limit: 37 characters for 36 bytes, 256 for one byte,
    // -129 for a signed byte, 0x100000000 for 32 bits.
    const struct {
        RowBuilder row;
        RowFault fault;
        std::string_view column;
    } cases[] = {
        {RowBuilder{}.Text("name", std::string(37, 'N')), RowFault::kTooLong, "name"},
        {RowBuilder{}.Text("alias", std::string(22, 'A')), RowFault::kTooLong, "alias"},
        {RowBuilder{}.Text("phone", std::string(16, '5')), RowFault::kTooLong, "phone"},
        {RowBuilder{}.Text("pwd", std::string(17, 'p'), Kind::kBlob), RowFault::kTooLong, "pwd"},
        {RowBuilder{}.Integer("city", 7), RowFault::kNotAText, "city"},
        {RowBuilder{}.Value("times", null), RowFault::kNull, "times"},
        {RowBuilder{}.Value("ludate_date", null), RowFault::kNull, "ludate_date"},
        {RowBuilder{}.Value("priv", null), RowFault::kNull, "priv"},
        {RowBuilder{}.Value("xkeys", real), RowFault::kNotANumber, "xkeys"},
        {RowBuilder{}.Text("bits", "12"), RowFault::kNotANumber, "bits"},
        {RowBuilder{}.Integer("video", 256), RowFault::kOutOfRange, "video"},
        {RowBuilder{}.Integer("bits2", -1), RowFault::kOutOfRange, "bits2"},
        {RowBuilder{}.Integer("priv", 65536), RowFault::kOutOfRange, "priv"},
        {RowBuilder{}.Integer("def_proto", -129), RowFault::kOutOfRange, "def_proto"},
        {RowBuilder{}.Integer("up", 0x100000000LL), RowFault::kOutOfRange, "up"},
        {RowBuilder{}.Integer("downtoday", -2147483649LL), RowFault::kOutOfRange, "downtoday"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.column));
        UserRecord record;
        const RowVerdict verdict = BuildUserRecord(c.row.row, record);
        EXPECT_EQ(verdict.fault, c.fault);
        // The verdict carries a column index, which is turned back into a name so that the table
        // above does not depend on the column order.
        EXPECT_EQ(UserDbColumnAt(verdict.column).name, c.column);
        EXPECT_FALSE(RowFaultText(verdict.fault).empty());
    }
}

TEST(UserDbRowTest, TheRecordDecodesAsTheSameUsersMaximus3Record) {
    // The user a 460-byte USER.BBS holds, and the row NG makes of it.
    const UserRecord stored = testing_support::MakeRecord({
        {0, testing_support::Bytes("Susan James Wilson")},
        {135, {0x50}},
        {161, {23}},
        {164, {2, 0}},
        {190, {3}},
        {196, {0x01, 0x00, 0x00, 0x80}},
        {201, {255}},
        {202, testing_support::Le32(-5)},
        {404, {50, 0}},
    });
    UserRecord built;
    ASSERT_EQ(BuildUserRecord(RowBuilder{}
                                  .Text("name", "Susan James Wilson")
                                  .Integer("bits", 0x50)
                                  .Integer("delflag", 2)
                                  .Integer("xp_flag", 3)
                                  .Integer("xkeys", -2147483647)
                                  .Integer("def_proto", -1)
                                  .Integer("up", -5)
                                  .Integer("priv", 50)
                                  .row,
                              built)
                  .fault,
              RowFault::kNone);
    // Equal bytes settle the matter for the raw record; the decoding below also checks the level
    // at 404 and the finished dBase image.
    EXPECT_EQ(built.bytes, stored.bytes);
    UserlogEntry fromRow, fromFile;
    // Defaults come first, since decoding fills in only the members that come from the user.
    SetEntryDefaults(fromRow);
    SetEntryDefaults(fromFile);
    // Maps each of the 12 privilege indexes to itself, so that the value checked at the end is the
    // index found for level 50.
    const PrivMap privMap{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    DecodeUserFields(built, UserLayout::kMaximus3, privMap, kDefaultPrivLevels, fromRow);
    DecodeUserFields(stored, UserLayout::kMaximus3, privMap, kDefaultPrivLevels, fromFile);
    EXPECT_EQ(testing_support::LaidOut(fromRow), testing_support::LaidOut(fromFile));
    EXPECT_EQ(fromRow.privValue, 5);  // Privil, level 50
}

}  // namespace
}  // namespace quilmet::convert
