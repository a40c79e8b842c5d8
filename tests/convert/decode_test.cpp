// Decoding of one Maximus user record: the readers of the record, the texts,
// the code tables, the packed stamps, the minute count and the scaled
// counters, and that nothing of one user survives into the next.
#include "convert/decode_user_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "convert/user_record.h"
#include "convert/userlog_entry.h"
#include "record_builders.h"

namespace quilmet::convert {
namespace {

using namespace std::string_view_literals;
using namespace testing_support;

// Both ends of the signed 32-bit range go through the long reader, the minute count and the scaled
// counters, because sign, truncation and wrap show there first.
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

// Decodes a record in which only the byte at `offset` is set and the rest is MakeRecord's zero
// fill, so a field gated by a bit in another byte stays closed here. The default map is
// value-initialized: a caller that names no map gets privilege value 0 whatever byte 140 holds.
UserlogEntry DecodedByte(std::size_t offset, std::uint8_t byte, const PrivMap& privMap = {}) {
    return Decoded(MakeRecord({{offset, {byte}}}), privMap);
}

// ------------------------------------------------------------ record readers

TEST(UserRecordReadTest, IntegersAreLittleEndianWithASigned32BitValue) {
    // The bytes at 10 differ from each other so that a swapped order shows: read low byte first,
    // 0x34 0x12 is 0x1234, read the other way 0x3412. The 0x80 at 13 is the top byte of the long
    // and sets its sign bit.
    const UserRecord record =
        MakeRecord({{10, {0x34, 0x12, 0x00, 0x80}}, {20, {0xFF, 0xFF, 0xFF, 0xFF}}});
    EXPECT_EQ(UserByte(record, 10), 0x34);
    EXPECT_EQ(UserByte(record, 20), 0xFF);
    EXPECT_EQ(UserWord(record, 10), 0x1234);
    // Words are unsigned: FF FF is 65535 here, while the long read from the same offset below is
    // -1.
    EXPECT_EQ(UserWord(record, 20), 65535);
    EXPECT_EQ(UserLong(record, 10), static_cast<std::int32_t>(0x80001234u));
    EXPECT_EQ(UserLong(record, 20), -1);
    // A long at 236 takes bytes 236 to 239, the last four of a 240-byte Maximus 2 record.
    EXPECT_EQ(UserLong(MakeRecord({{236, Le32(kMin32)}}), 236), kMin32);
}

// ---------------------------------------------------------------- bit strings

TEST(BitStringTest, BitZeroComesFirst) {
    // 0x01 and 0x80 settle the order: bit 0 is the leftmost character, bit 7 the rightmost. 0xA5
    // reads the same from both ends, so it would pass in either order and only checks which bits
    // are set.
    const struct {
        std::uint8_t byte;
        std::string_view bits;
    } cases[] = {
        {0x00, "........"}, {0x01, "X......."}, {0x80, ".......X"},
        {0x06, ".XX....."}, {0xA5, "X.X..X.X"}, {0xFF, "XXXXXXXX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "byte " << int(c.byte));
        EXPECT_EQ(Str(BitString(c.byte)), c.bits);
    }
}

TEST(BitStringTest, EachOfBytes196To199FeedsItsOwnMember) {
    // Four different patterns, so that two members fed from each other's byte could not both
    // match.
    const UserlogEntry entry = Decoded(MakeRecord({{196, {0x01, 0x80, 0x06, 0xA5}}}));
    EXPECT_EQ(Str(entry.bits196), "X.......");
    EXPECT_EQ(Str(entry.bits197), ".......X");
    EXPECT_EQ(Str(entry.bits198), ".XX.....");
    EXPECT_EQ(Str(entry.bits199), "X.X..X.X");
}

// ---------------------------------------------------------------- code tables

TEST(PrivilegeTest, Byte140ChoosesThePrivMapEntry) {
    PrivMap privMap;
    for (std::size_t i = 0; i < privMap.size(); ++i) {
        // Gives each index its own nonzero value, up to 50 + 17 * 11 = 237 for index 11, which
        // still fits a byte. A wrong index therefore always gives a wrong privilege value, and
        // index 0 (50) cannot be mistaken for an empty map.
        privMap[i] = static_cast<std::uint8_t>(50 + 17 * i);
    }
    // Values 0 to 8 move up by one, 9 to 11 stand for themselves and anything from 12 up falls
    // back to index 0. So 8 and 9 share index 9, and 254 and 255 land on the same entry as 12.
    const struct {
        std::uint8_t byte140;
        std::uint8_t index;
    } cases[] = {
        {0, 1},  {1, 2},  {8, 9},   {9, 9},   {10, 10}, {11, 11},
        {12, 0}, {13, 0}, {127, 0}, {128, 0}, {254, 0}, {255, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "byte 140 = " << int(c.byte140));
        // The index is checked by itself and then through the decoded field, so a failure tells
        // the table from its use in the decoding.
        EXPECT_EQ(PrivilegeIndex(c.byte140), c.index);
        EXPECT_EQ(DecodedByte(140, c.byte140, privMap).privValue, privMap[c.index]);
        // Without PRIV keys every user has privilege value 0.
        EXPECT_EQ(DecodedByte(140, c.byte140).privValue, 0);
    }
}

TEST(Code201Test, MappedValuesAndTheRestUnchanged) {
    // The values from 250 to 255 and 248 are mapped; 249 lies between them and passes through, as
    // do 247 and below. The code cannot be turned back into its byte: 255, 248 and 0 all give 0,
    // and 254 gives 4 just as a stored 4 would.
    const struct {
        std::uint8_t byte201;
        std::uint8_t code;
    } cases[] = {
        {255, 0},   {254, 4}, {253, 12},  {252, 5}, {251, 8}, {250, 11},
        {249, 249}, {248, 0}, {247, 247}, {0, 0},   {1, 1},   {128, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "byte 201 = " << int(c.byte201));
        EXPECT_EQ(Code201(c.byte201), c.code);
        const UserlogEntry entry = DecodedByte(201, c.byte201);
        // Two members carry the same code, and both have to be filled from the one byte.
        EXPECT_EQ(entry.code201A, c.code);
        EXPECT_EQ(entry.code201B, c.code);
    }
}

TEST(Letter200Test, AToZThenZ) {
    // 25 is the last value with a letter of its own; 26 and above stay at 'Z' instead of running
    // on into the characters after it. The pair 127 and 128 shows that the byte is compared
    // unsigned: as a signed char 128 would be negative and slip under an upper limit.
    const struct {
        std::uint8_t byte200;
        char letter;
    } cases[] = {
        {0, 'A'}, {1, 'B'}, {25, 'Z'}, {26, 'Z'}, {127, 'Z'}, {128, 'Z'}, {255, 'Z'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "byte 200 = " << int(c.byte200));
        EXPECT_EQ(Letter200(c.byte200), c.letter);
        EXPECT_EQ(DecodedByte(200, c.byte200).letter200, c.letter);
    }
}

TEST(Byte174Test, ZeroBecomes80) {
    // Only 0 is replaced. A stored 80 and a stored 0 decode alike, and the neighbours 1 and 255
    // show that there is no other limit on the value.
    const struct {
        std::uint8_t byte174;
        std::uint8_t value;
    } cases[] = {{0, 80}, {1, 1}, {80, 80}, {255, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "byte 174 = " << int(c.byte174));
        EXPECT_EQ(DecodedByte(174, c.byte174).byte174, c.value);
    }
}

// ------------------------------------------------------------- packed stamps

struct StampCase {
    // The date word comes first, then the time word, each low byte first. For 21 1C 5C 64 the date
    // is 0x1C21: year bits 14, so 1994, month 1, day 1. The time is 0x645C: hour 12, minute 34,
    // and 28 two-second units, which are 56 seconds.
    std::uint8_t bytes[4];
    std::string_view date;
    // Hour and minute only; the seconds in the low five bits of the time word are dropped.
    std::string_view time;
};

// Several cases fill one bit field and leave its neighbours at zero, so a shift or mask that is
// off by one bit spills into the next number. Values no calendar has, such as month 15 or hour 31,
// are written out as they stand and not corrected. The year is 1980 plus seven bits, so it ends at
// 1980 + 127 = 2107.
const StampCase kStampCases[] = {
    {{0x00, 0x00, 0x00, 0x00}, "19800000", "0000"},
    {{0x21, 0x1C, 0x5C, 0x64}, "19940101", "1234"},  // 12:34:56
    {{0x21, 0x28, 0xA0, 0x48}, "20000101", "0905"},  // the century comes from the field
    {{0xE0, 0x01, 0x1F, 0x00}, "19801500", "0000"},  // month bits 15; seconds only
    {{0x1F, 0x00, 0xE0, 0x07}, "19800031", "0063"},  // day bits 31; minute bits 63
    {{0x00, 0xFE, 0x00, 0xF8}, "21070000", "3100"},  // year bits 127; hour bits 31
    {{0xFF, 0xFF, 0xFF, 0xFF}, "21071531", "3163"},
};

std::string StampString(const StampCase& c) {
    // The length has to be given: the stamps contain zero bytes, and a string built from the
    // pointer alone would end at the first of them.
    return std::string(reinterpret_cast<const char*>(c.bytes), 4);
}

TEST(PackedStampTest, LastCallAt192) {
    for (const StampCase& c : kStampCases) {
        SCOPED_TRACE(::testing::Message() << "stamp " << c.date << " " << c.time);
        const UserlogEntry entry = Decoded(MakeRecord({{192, Bytes(StampString(c))}}));
        EXPECT_EQ(Str(entry.date192), c.date);
        EXPECT_EQ(Str(entry.time192), c.time);
    }
}

TEST(PackedStampTest, DateAt182OnlyWithBit0OfByte190) {
    // 0x01 and 0xFE are bit 0 alone and everything but bit 0, so no other bit of byte 190 can open
    // or close the date. A closed date is "00000000", whereas an open one with a zero stamp is
    // "19800000"; the two must stay apart.
    const struct {
        std::uint8_t byte190;
        std::vector<std::uint8_t> stamp;
        std::string_view date182;
    } cases[] = {
        {0x01, {0x21, 0x1C, 0x5C, 0x64}, "19940101"},
        {0xFF, {0x21, 0x28, 0xFF, 0xFF}, "20000101"},  // the time word plays no part
        {0x01, {0x00, 0x00, 0x00, 0x00}, "19800000"},
        {0x00, {0xFF, 0xFF, 0xFF, 0xFF}, "00000000"},
        {0xFE, {0x21, 0x1C, 0x5C, 0x64}, "00000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "byte 190 = " << int(c.byte190));
        const UserlogEntry entry = Decoded(MakeRecord({{182, c.stamp}, {190, {c.byte190}}}));
        EXPECT_EQ(Str(entry.date182), c.date182);
    }
}

// -------------------------------------------------------------- minute count

TEST(MinuteCountTest, HoursAndMinutesOnlyWithBit1OfByte190) {
    // The count is divided by 60; the quotient keeps its low 16 bits and the remainder its low 8.
    // For kMax32 that is 35791394 rem 7, and 35791394 - 546 * 65536 = 8738. For -61 it is -1 rem
    // -1, stored as 65535 and 255. 0xFD sets everything but bit 1, and the count is then ignored
    // and both numbers are 0.
    const struct {
        std::uint8_t byte190;
        std::int32_t minutes;
        std::uint16_t hours;
        std::uint8_t rest;
    } cases[] = {
        {0x02, 0, 0, 0},
        {0x02, 60, 1, 0},
        {0x02, 125, 2, 5},
        {0x02, 1439, 23, 59},
        {0x02, -1, 0, 255},  // truncated toward zero; -1 kept in 8 bits
        {0x02, -61, 65535, 255},
        {0x02, 60 * 65543 + 13, 7, 13},  // the quotient keeps its low 16 bits
        {0x02, kMax32, 8738, 7},
        {0x02, kMin32, 56798, 248},  // -35791394 rem -8
        {0xFF, 125, 2, 5},
        {0x00, 125, 0, 0},
        {0x01, -1, 0, 0},
        {0xFD, kMin32, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "byte 190 = " << int(c.byte190) << ", count " << c.minutes);
        const UserlogEntry entry =
            Decoded(MakeRecord({{186, Le32(c.minutes)}, {190, {c.byte190}}}));
        // Hours and minutes are each held twice, and a closed bit has to clear both copies.
        EXPECT_EQ(entry.hours186A, c.hours);
        EXPECT_EQ(entry.minutes186A, c.rest);
        EXPECT_EQ(entry.hours186B, c.hours);
        EXPECT_EQ(entry.minutes186B, c.rest);
    }
}

// ------------------------------------------------------------ scaled counters

TEST(ScaledCounterTest, Times1024WithThe32BitWrap) {
    // The product is taken modulo 2^32 and read as signed. (2^21 - 1) * 1024 is the last positive
    // product that fits, 2^21 * 1024 = 2^31 turns into kMin32, and 2^22 * 1024 = 2^32 into 0. The
    // negative case -(2^21) reaches kMin32 exactly, without any wrap.
    const struct {
        std::int32_t stored;
        std::int32_t scaled;
    } cases[] = {
        {0, 0},
        {1, 1024},
        {-1, -1024},
        {(1 << 21) - 1, 2147482624},
        {1 << 21, kMin32},
        {-(1 << 21), kMin32},
        {1 << 22, 0},
        {kMax32, -1024},
        {kMin32, 0},
    };
    const struct {
        std::size_t offset;
        // A pointer to member ties each offset to its field, so the loops below can check every
        // pairing of counter and member.
        std::int32_t UserlogEntry::*member;
    } counters[] = {
        {202, &UserlogEntry::bytes202},
        {206, &UserlogEntry::bytes206},
        {210, &UserlogEntry::bytes210},
    };
    for (const auto& counter : counters) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << "offset " << counter.offset << ", value " << c.stored);
            const UserlogEntry entry = Decoded(MakeRecord({{counter.offset, Le32(c.stored)}}));
            for (const auto& other : counters) {
                // The two counters that were not patched must stay 0. As the longs lie side by
                // side, this catches one read a few bytes off, which would pick up part of its
                // neighbour.
                EXPECT_EQ(entry.*other.member, other.offset == counter.offset ? c.scaled : 0)
                    << "member of offset " << other.offset;
            }
        }
    }
}

// ------------------------------------------------------------ bits and bytes

TEST(FlagTest, EachFlagFromItsOwnBit) {
    // For the single-bit flags each pair is the one bit alone and then its complement, so a test
    // of the whole byte or of a neighbouring bit fails one of the two. Byte 133 is different: any
    // nonzero value sets its flag, hence 0x01 and 0x80 are both true.
    const struct {
        std::size_t offset;
        std::uint8_t byte;
        bool UserlogEntry::*flag;
        bool expected;
    } cases[] = {
        {138, 0x02, &UserlogEntry::flag138Bit1, true},
        {138, 0xFD, &UserlogEntry::flag138Bit1, false},
        {135, 0x10, &UserlogEntry::flag135Bit4, true},
        {135, 0xEF, &UserlogEntry::flag135Bit4, false},
        {164, 0x01, &UserlogEntry::skipUser, true},
        {164, 0xFE, &UserlogEntry::skipUser, false},
        {164, 0x02, &UserlogEntry::flag164Bit1, true},
        {164, 0xFD, &UserlogEntry::flag164Bit1, false},
        {133, 0x01, &UserlogEntry::flag133, true},
        {133, 0x80, &UserlogEntry::flag133, true},
        {133, 0xFF, &UserlogEntry::flag133, true},
        {133, 0x00, &UserlogEntry::flag133, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "byte " << c.offset << " = " << int(c.byte));
        EXPECT_EQ(DecodedByte(c.offset, c.byte).*c.flag, c.expected);
    }
}

TEST(Byte138Test, Bit3ChoosesOneOrTwoAndBit4LetsByte175Through) {
    // Bit 3 gives 2 when set and 1 when clear; bit 4 lets byte 175 through, else the member is 0.
    // 0xF7 lacks only bit 3, so the choice is 1 and 42 passes; 0xEF lacks only bit 4, so the
    // choice is 2 and 42 is held back. The two bits act independently.
    const struct {
        std::uint8_t byte138;
        std::uint8_t byte175;
        std::uint8_t choice;
        std::uint8_t value175;
    } cases[] = {
        {0x00, 255, 1, 0},   {0x08, 42, 2, 0}, {0xF7, 42, 1, 42},
        {0x10, 200, 1, 200}, {0xEF, 42, 2, 0}, {0xFF, 0, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "byte 138 = " << int(c.byte138));
        const UserlogEntry entry = Decoded(MakeRecord({{138, {c.byte138}}, {175, {c.byte175}}}));
        EXPECT_EQ(entry.choice138Bit3, c.choice);
        EXPECT_EQ(entry.byte175, c.value175);
    }
}

TEST(PlainNumberTest, BytesAndWordsFromTheirOffsets) {
    UserlogEntry entry = Decoded(
        MakeRecord({{128, {0x01, 0x02}}, {134, {0xC8}}, {176, {0x03, 0x04}}, {178, {0x05, 0x06}}}));
    EXPECT_EQ(entry.word128, 0x0201);
    EXPECT_EQ(entry.byte134, 200);
    EXPECT_EQ(entry.word176, 0x0403);
    EXPECT_EQ(entry.word178, 0x0605);

    // With each byte at 0xFF a number that passed through a signed type on its way would show up
    // as -1 instead of 65535 or 255.
    entry = Decoded(MakeRecord({}, 0xFF));
    EXPECT_EQ(entry.word128, 65535);
    EXPECT_EQ(entry.byte134, 255);
    EXPECT_EQ(entry.word176, 65535);
    EXPECT_EQ(entry.word178, 65535);
}

// ---------------------------------------------------------------------- texts

// Byte i is a letter that tells its offset apart from its neighbours' and is
// never NUL, so each text runs to the end of its space.
UserRecord RecordWithoutNul() {
    UserRecord record;
    for (std::size_t i = 0; i < record.bytes.size(); ++i) {
        // The letters repeat every 26 bytes, but the texts start at 0, 36, 72, 93 and 112, which
        // lie 0, 10, 20, 15 and 8 past a multiple of 26. Each start therefore has its own letter,
        // and a text read from another's offset does not match.
        record.bytes[i] = static_cast<std::uint8_t>('A' + i % 26);
    }
    return record;
}

std::string BytesOf(const UserRecord& record, std::size_t offset, std::size_t count) {
    // The explicit count makes this independent of any NUL; offset + count must stay within the
    // record.
    return std::string(reinterpret_cast<const char*>(record.bytes.data()) + offset, count);
}

TEST(TextTest, WithoutNulEachTextFillsItsSpaceUpToTheMemberMaximum) {
    const UserRecord record = RecordWithoutNul();
    const UserlogEntry entry = Decoded(record);
    // The texts at 0 and 36 stop at 30 characters although the next one starts 36 bytes on. The
    // text at 72 takes its 21 bytes right up to 93, so one character more would run into its
    // neighbour.
    EXPECT_EQ(Str(entry.text0A), BytesOf(record, 0, 30));
    EXPECT_EQ(Str(entry.text0B), BytesOf(record, 0, 30));
    EXPECT_EQ(Str(entry.text36), BytesOf(record, 36, 30));
    EXPECT_EQ(Str(entry.text72), BytesOf(record, 72, 21));
    EXPECT_EQ(Str(entry.text93), BytesOf(record, 93, 15));
    EXPECT_EQ(Str(entry.text112), BytesOf(record, 112, 8));
}

TEST(TextTest, CutAtTheFirstNulWithEveryOtherByteKept) {
    using Getter = std::string (*)(const UserlogEntry&);
    // A lambda without captures converts to a plain function pointer, so one table can hold
    // getters for all the texts, whatever the types of the members behind them.
    const Getter text0A = [](const UserlogEntry& e) { return Str(e.text0A); };
    const Getter text0B = [](const UserlogEntry& e) { return Str(e.text0B); };
    const Getter text36 = [](const UserlogEntry& e) { return Str(e.text36); };
    const Getter text72 = [](const UserlogEntry& e) { return Str(e.text72); };
    const Getter text93 = [](const UserlogEntry& e) { return Str(e.text93); };
    const Getter text112 = [](const UserlogEntry& e) { return Str(e.text112); };
    const struct {
        std::size_t offset;
        // The `sv` literals keep embedded NULs and count them: "\0Bob"sv has four bytes, where a
        // view made from the bare pointer would be empty. In "555\0 0100" the space also ends the
        // octal escape, which would otherwise swallow the digits after it.
        std::string_view bytes;
        Getter member;
        std::string_view expected;
    } cases[] = {
        {0, "\0Bob"sv, text0A, ""},
        {0, "\0Bob"sv, text0B, ""},
        {0, "Bob\0Smith"sv, text0A, "Bob"},
        {0, "Bob\0Smith"sv, text0B, "Bob"},
        {0, "b\x81\xE9\x01\x1B\x7F\xFFz"sv, text0A, "b\x81\xE9\x01\x1B\x7F\xFFz"},
        {36, "\0Oslo"sv, text36, ""},
        {36, "Oslo\0\xFF\xFF"sv, text36, "Oslo"},
        {36, "o\x94\x0D\x0A"sv, text36, "o\x94\x0D\x0A"},
        {72, "\0Al"sv, text72, ""},
        {72, "Al\0ias"sv, text72, "Al"},
        {93, "555\0 0100"sv, text93, "555"},
        {93, "\x1A\x80"sv, text93, "\x1A\x80"},
        {112, "\0secret"sv, text112, ""},
        {112, "se\0cret"sv, text112, "se"},
        {112, "\xFF\x01pass"sv, text112, "\xFF\x01pass"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "offset " << c.offset << ", " << c.bytes.size() << " bytes");
        // Every byte after the patch is non-NUL, so only the NUL in the
        // patch (or the end of the space) can end the text.
        const UserRecord record = MakeRecord({{c.offset, Bytes(c.bytes)}}, 'q');
        const std::string text = c.member(Decoded(record));
        if (c.bytes.find('\0') != std::string_view::npos) {
            EXPECT_EQ(text, c.expected);
        } else {
            // Without a NUL in the patch the text runs on into the 'q' fill until its space ends,
            // so only the beginning can be compared.
            EXPECT_EQ(text.substr(0, c.expected.size()), c.expected);
        }
    }
}

// ------------------------------------------------------------- whole records

// The offsets the decoding never reads.
bool NeverRead(std::size_t offset) {
    // Both ends belong to a range, so {139, 139} is a single byte. When the decoding starts to
    // read a new offset, it has to leave this table, or the test below fails. Offsets from 240 on
    // are not listed and so are not varied.
    const struct {
        std::size_t first;
        std::size_t last;
    } ranges[] = {
        {108, 111}, {120, 127}, {130, 132}, {136, 137}, {139, 139},
        {141, 163}, {165, 173}, {180, 181}, {214, 239},
    };
    for (const auto& range : ranges) {
        if (offset >= range.first && offset <= range.last) return true;
    }
    return false;
}

TEST(WholeRecordTest, BytesNeverReadChangeNothing) {
    // Both fills are needed: with 0x00 the gating bits of bytes 138 and 190 are clear and fields
    // behind them are not filled, with 0xFF those bits are set and the fields come through.
    for (std::uint8_t base : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
        SCOPED_TRACE(::testing::Message() << "other bytes " << int(base));
        UserRecord plain = MakeRecord({}, base);
        UserRecord noisy = plain;
        for (std::size_t i = 0; i < noisy.bytes.size(); ++i) {
            // XOR with i & 0x11 can only touch bits 0 and 4, so the other six bits are always the
            // reverse of `base` and each changed byte surely differs. It also varies the noise:
            // for base 0x00 it is 0xFF, 0xFE, 0xEF or 0xEE.
            if (NeverRead(i)) noisy.bytes[i] = static_cast<std::uint8_t>(~base ^ (i & 0x11));
        }
        EXPECT_EQ(LaidOut(Decoded(noisy)), LaidOut(Decoded(plain)));
    }
}

TEST(WholeRecordTest, NothingOfOneUserReachesTheNext) {
    PrivMap privMap;
    for (std::size_t i = 0; i < privMap.size(); ++i) {
        privMap[i] = static_cast<std::uint8_t>(i * 20 + 3);
    }
    // 0x00 and 0xFF close and open all the gating bits together. 0x55 and 0xAA split them: in byte
    // 190 the first sets bit 0 and clears bit 1, so the date is open and the minute count closed,
    // and the second does the reverse.
    const UserRecord records[] = {MakeRecord({}, 0x00), MakeRecord({}, 0xFF), MakeRecord({}, 0x55),
                                  MakeRecord({}, 0xAA)};
    for (const UserRecord& first : records) {
        for (const UserRecord& second : records) {
            SCOPED_TRACE(::testing::Message() << "byte " << int(first.bytes[0]) << " then byte "
                                              << int(second.bytes[0]));
            UserlogEntry entry;
            // The defaults are set once and not again between the two users. A field that the
            // decoding left alone when its bit is clear would keep the first user's value, for
            // instance the date at 182 when 0xFF is followed by 0x00.
            SetEntryDefaults(entry);
            DecodeUserFields(first, UserLayout::kMaximus2, privMap, kDefaultPrivLevels, entry);
            DecodeUserFields(second, UserLayout::kMaximus2, privMap, kDefaultPrivLevels, entry);
            EXPECT_EQ(LaidOut(entry), LaidOut(Decoded(second, privMap)));
        }
    }
    // The records differ enough for the comparison to mean something.
    EXPECT_NE(LaidOut(Decoded(records[0], privMap)), LaidOut(Decoded(records[1], privMap)));
    EXPECT_NE(LaidOut(Decoded(records[2], privMap)), LaidOut(Decoded(records[3], privMap)));
}

}  // namespace
}  // namespace quilmet::convert
