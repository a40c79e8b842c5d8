// Laying out one dBase record: how each kind of value is rendered into its
// field, the bytes that every record carries at fixed places, and that every
// field lands where the shipped template tells dBase readers to look for it.
#include "convert/dbf_record.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "board.h"
#include "config/config_line.h"
#include "convert/userlog_entry.h"
#include "record_builders.h"

namespace quilmet::convert {
namespace {

using namespace std::string_view_literals;
using namespace testing_support;

// Eleven characters in decimal, one more than the ten-character fields hold, so it shows how a
// number is cut.
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

// A byte no rendering produces, so that an untouched byte shows.
constexpr char kUntouched = '#';

// The entry of a user whose record is all zeros, in a run without keys.
UserlogEntry PlainEntry() { return Decoded(MakeRecord({})); }

// Positions count from 0 with the deletion flag at 0, so the first field starts at 1. A range that
// runs past the record's end gives a shorter string, which then fails the comparison.
std::string Field(const std::string& record, std::size_t position, std::size_t width) {
    return record.substr(position, width);
}

// ---------------------------------------------------------------- PutField

TEST(PutFieldTest, FirstWidthCharactersBlankFilledAndNothingElseTouched) {
    // Named, and not a temporary, because the table below keeps views into it.
    const std::string seventy(70, 'w');
    // The sv suffix keeps the NULs: a view made from a plain literal would stop at the first one,
    // and "\0\0" would become the empty text, which must give blanks instead. A NUL is an ordinary
    // character here, so six of them in a width of 8 are followed by two blanks. Width 0 must
    // write nothing.
    const struct {
        std::uint16_t position;
        std::uint16_t width;
        std::string_view text;
        std::string_view expected;
    } cases[] = {
        {100, 8, "ab", "ab      "},
        {100, 8, "", "        "},
        {100, 8, "abcdefgh", "abcdefgh"},
        {100, 8, "abcdefghij", "abcdefgh"},
        {100, 1, "T", "T"},
        {100, 1, "", " "},
        {100, 3, " 60", " 60"},
        {100, 6, "\0\0\0\0\0\0"sv, "\0\0\0\0\0\0"sv},
        {100, 8, "\0\0\0\0\0\0"sv, "\0\0\0\0\0\0  "sv},
        {100, 6, "A\0\0\0\0Z"sv, "A\0\0\0\0Z"sv},
        {100, 6, "\x82\xFF\x01\x1A\x0D"sv, "\x82\xFF\x01\x1A\x0D "sv},
        {100, 64, seventy, std::string_view(seventy).substr(0, 64)},
        {100, 64, "x", "x                                                               "},
        {100, 0, "abc", ""},
        {1, 30, "Andr\x82 Dupont", "Andr\x82 Dupont                  "},
        // The last field ends with the record.
        {830, 8, "0123456789", "01234567"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "position " << c.position << ", width " << c.width
                                          << ", " << c.text.size() << " characters");
        // Checks the table itself: a row whose expected text is not exactly as wide as the field
        // is an error in the test, not in PutField.
        ASSERT_EQ(c.expected.size(), c.width);
        DbfRecord record;
        record.bytes.fill(kUntouched);
        PutField(record, c.position, c.width, c.text);
        const std::string bytes(record.bytes.begin(), record.bytes.end());
        EXPECT_EQ(Field(bytes, c.position, c.width), c.expected);
        // Both sides of the field must keep the fill, so a write that starts early or runs on is
        // caught even where the field itself is right.
        EXPECT_EQ(bytes.substr(0, c.position), std::string(c.position, kUntouched));
        // For the field at 830 with width 8 this is 838 - 830 - 8 = 0 characters, and substr at
        // the very end of a string gives an empty one, so the last field needs no case of its own.
        EXPECT_EQ(bytes.substr(c.position + c.width),
                  std::string(kDbfRecordSize - c.position - c.width, kUntouched));
    }
}

// ------------------------------------------------------------------ numbers

// Number members in the fields of the layout: the decimal text right-aligned
// in the width; 8- and 16-bit members count as unsigned, 32-bit ones as
// signed, and a text too long for its field keeps its leading characters,
// sign first.
TEST(NumberRenderingTest, MembersInTheirFields) {
    using Setter = void (*)(UserlogEntry&);
    // The setters capture nothing, so they convert to plain function pointers. Each expected text
    // is as long as its field, since its size is also the width compared. Cut numbers keep their
    // front: 255 in two columns is "25", and -2147483648 in ten is "-214748364". The label
    // "fixedPairs[18]" counts from one and means index 17, whose narrow part lies at 828.
    const struct {
        const char* what;
        Setter set;
        std::size_t position;
        std::string_view expected;
    } cases[] = {
        {"timeLimit 7", [](UserlogEntry& e) { e.timeLimit = 7; }, 152, "  7"},
        {"timeLimit 255", [](UserlogEntry& e) { e.timeLimit = 255; }, 152, "255"},
        {"timeLimit 0", [](UserlogEntry& e) { e.timeLimit = 0; }, 152, "  0"},
        {"privValue 200", [](UserlogEntry& e) { e.privValue = 200; }, 99, "200"},
        {"byte134 255", [](UserlogEntry& e) { e.byte134 = 255; }, 118, "255"},
        {"byte174 80", [](UserlogEntry& e) { e.byte174 = 80; }, 125, " 80"},
        {"word128 65535", [](UserlogEntry& e) { e.word128 = 65535; }, 134, "65535"},
        {"word128 1", [](UserlogEntry& e) { e.word128 = 1; }, 134, "    1"},
        {"word176 40000", [](UserlogEntry& e) { e.word176 = 40000; }, 448, "40000"},
        {"word178 32768", [](UserlogEntry& e) { e.word178 = 32768; }, 453, "32768"},
        {"hours186A 65535", [](UserlogEntry& e) { e.hours186A = 65535; }, 350, "65535"},
        {"minutes186A 255", [](UserlogEntry& e) { e.minutes186A = 255; }, 355, "25"},
        {"minutes186B 5", [](UserlogEntry& e) { e.minutes186B = 5; }, 369, " 5"},
        {"code201A 123", [](UserlogEntry& e) { e.code201A = 123; }, 460, "12"},
        {"code201B 249", [](UserlogEntry& e) { e.code201B = 249; }, 462, "24"},
        {"mepStyle 12", [](UserlogEntry& e) { e.mepStyle = 12; }, 464, "1"},
        {"mepStyle 0", [](UserlogEntry& e) { e.mepStyle = 0; }, 464, "0"},
        {"mepPoint 255", [](UserlogEntry& e) { e.mepPoint = 255; }, 465, "2"},
        {"choice138Bit3 2", [](UserlogEntry& e) { e.choice138Bit3 = 2; }, 466, "2"},
        {"callLimit 9", [](UserlogEntry& e) { e.callLimit = 9; }, 334, "  9"},
        {"minsLimit 1439", [](UserlogEntry& e) { e.minsLimit = 1439; }, 340, " 1439"},
        {"bytes206 -5", [](UserlogEntry& e) { e.bytes206 = -5; }, 304, "        -5"},
        {"bytes202 -2^31", [](UserlogEntry& e) { e.bytes202 = kMin32; }, 314, "-214748364"},
        {"dlLimit 65536", [](UserlogEntry& e) { e.dlLimit = 65536; }, 324, "     65536"},
        {"dlLimit -1", [](UserlogEntry& e) { e.dlLimit = -1; }, 324, "        -1"},
        {"dlLimit 0", [](UserlogEntry& e) { e.dlLimit = 0; }, 324, "         0"},
        {"bytes206 -10^9", [](UserlogEntry& e) { e.bytes206 = -1000000000; }, 304, "-100000000"},
        {"bytes210 2^31-1", [](UserlogEntry& e) { e.bytes210 = kMax32; }, 371, "2147483647"},
        {"byte175 0", [](UserlogEntry& e) { e.byte175 = 0; }, 381, "  0"},
        {"fixedPairs[18].narrow 99", [](UserlogEntry& e) { e.fixedPairs[17].narrow = 99; }, 828,
         "99"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new entry for each case, so that no value set by an earlier one is left in it.
        UserlogEntry entry = PlainEntry();
        c.set(entry);
        const std::string record = LaidOut(entry);
        EXPECT_EQ(Field(record, c.position, c.expected.size()), c.expected);
        // LaidOut fills the image with '#' first, so a '#' next to the field would be a gap the
        // layout left. The positions in the table lie far enough from both ends of the record for
        // these two indexes to be valid.
        EXPECT_NE(record[c.position - 1], kUntouched);
        EXPECT_NE(record[c.position + c.expected.size()], kUntouched);
    }
}

// ------------------------------------------------------------------- flags

// Every logical field holds "T" or "F" for its own member and no other.
TEST(LogicalRenderingTest, EachFlagIsTOrFInItsOwnByteOnly) {
    // Pointers to members let one loop set and flip each flag by name. Position is the flag's byte
    // in the record, counted from the deletion flag at 0.
    const struct {
        bool UserlogEntry::*flag;
        const char* name;
        std::size_t position;
    } flags[] = {
        {&UserlogEntry::flag138Bit1, "flag138Bit1", 121},
        {&UserlogEntry::flag133, "flag133", 122},
        {&UserlogEntry::fixedFlag123, "fixedFlag123", 123},
        {&UserlogEntry::lineFeeds, "lineFeeds", 124},
        {&UserlogEntry::fixedFlag145, "fixedFlag145", 145},
        {&UserlogEntry::fixedFlag146, "fixedFlag146", 146},
        {&UserlogEntry::fixedFlag147, "fixedFlag147", 147},
        {&UserlogEntry::fixedFlag148, "fixedFlag148", 148},
        {&UserlogEntry::fixedFlag149, "fixedFlag149", 149},
        {&UserlogEntry::flag164Bit1, "flag164Bit1", 150},
        {&UserlogEntry::skipUser, "skipUser", 151},
        {&UserlogEntry::flag135Bit4, "flag135Bit4", 458},
        {&UserlogEntry::multLogin, "multLogin", 459},
        {&UserlogEntry::mepPrompt, "mepPrompt", 467},
        {&UserlogEntry::fixedFlag476, "fixedFlag476", 476},
        {&UserlogEntry::fixedFlag477, "fixedFlag477", 477},
    };
    // Run once with all the flags false and once with all true, so that a byte stuck at 'T' or at
    // 'F' fails in one of the two rounds.
    for (const bool all : {false, true}) {
        UserlogEntry entry = PlainEntry();
        for (const auto& f : flags) entry.*f.flag = all;
        const std::string base = LaidOut(entry);
        for (const auto& f : flags) {
            SCOPED_TRACE(::testing::Message() << f.name << " at " << f.position << ", others "
                                              << (all ? "true" : "false"));
            EXPECT_EQ(base[f.position], all ? 'T' : 'F');
            UserlogEntry flipped = entry;
            flipped.*f.flag = !all;
            // The expected record is the base with a single byte changed. With all flags false,
            // flipping flag133 may turn only byte 122 into 'T'; a field fed by the wrong member
            // would change another byte or none.
            std::string expected = base;
            expected[f.position] = all ? 'F' : 'T';
            EXPECT_EQ(LaidOut(flipped), expected);
        }
    }
}

// ------------------------------------------------------------------- texts

TEST(TextRenderingTest, LeftAlignedBlankFilledBytesAsTheyAre) {
    using Setter = void (*)(UserlogEntry&);
    // Only as many bytes as the expected text has are compared, so each one is written out to the
    // full width of its field, blanks included. "Oslo\0X" must keep the X behind the NUL, and
    // bytes above 0x7F must come through unchanged, with no conversion to another character set.
    const struct {
        const char* what;
        Setter set;
        std::size_t position;
        std::string_view expected;
    } cases[] = {
        {"text0A short", [](UserlogEntry& e) { e.text0A = "Bob"; }, 1,
         "Bob                           "},
        {"text0A full", [](UserlogEntry& e) { e.text0A = "abcdefghijklmnopqrstuvwxyz0123"; }, 1,
         "abcdefghijklmnopqrstuvwxyz0123"},
        {"text0B CP437", [](UserlogEntry& e) { e.text0B = "Andr\x82 \x94\xE1"; }, 31,
         "Andr\x82 \x94\xE1                       "},
        {"text36 with NUL", [](UserlogEntry& e) { e.text36 = "Oslo\0X"sv; }, 61,
         "Oslo\0X                        "sv},
        {"text112", [](UserlogEntry& e) { e.text112 = "secret"; }, 91, "secret  "},
        {"text72", [](UserlogEntry& e) { e.text72 = "Night Owl"; }, 614,
         "Night Owl                     "},
        {"text93", [](UserlogEntry& e) { e.text93 = "555-0100"; }, 644,
         "555-0100                      "},
        {"bits196", [](UserlogEntry& e) { e.bits196 = "X......X"; }, 102, "X......X"},
        {"time192 short", [](UserlogEntry& e) { e.time192 = "12"; }, 163, "12  "},
        {"date182", [](UserlogEntry& e) { e.date182 = "19950323"; }, 830, "19950323"},
        {"fixedText384 empty", [](UserlogEntry&) {}, 384,
         std::string_view("                                                                ")},
        {"letter200", [](UserlogEntry& e) { e.letter200 = 'Q'; }, 478, "Q"},
        {"letter200 as it is", [](UserlogEntry& e) { e.letter200 = '\x82'; }, 478, "\x82"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UserlogEntry entry = PlainEntry();
        c.set(entry);
        const std::string record = LaidOut(entry);
        EXPECT_EQ(Field(record, c.position, c.expected.size()), c.expected);
    }
}

// ------------------------------------------------- bytes of every record

TEST(FixedPlacesTest, UserWithEmptyTextsInARunWithoutKeys) {
    const std::string record = LaidOut(PlainEntry());
    ASSERT_EQ(record.size(), 838u);
    EXPECT_EQ(record[0], ' ') << "deletion flag";
    // The four texts at the front are 30 + 30 + 30 + 8 = 98 wide.
    EXPECT_EQ(Field(record, 1, 98), std::string(98, ' ')) << "texts 1 to 98";
    EXPECT_EQ(Field(record, 614, 60), std::string(60, ' ')) << "texts 614 to 673";
    // Class codes that were not configured are NULs and not blanks, unlike the empty texts around
    // them.
    EXPECT_EQ(Field(record, 128, 6), "\0\0\0\0\0\0"sv) << "class codes";
    EXPECT_EQ(Field(record, 152, 3), " 60") << "time limit";
    // Six bytes of value in a field of eight: the NULs are the value and the two blanks are the
    // fill.
    EXPECT_EQ(Field(record, 275, 8), "\0\0\0\0\0\0  "sv);
    EXPECT_EQ(record[151], 'F') << "skip mark";
    // Works as a check for gaps because nothing in this entry is rendered as '#'.
    EXPECT_EQ(record.find(kUntouched), std::string::npos) << "every byte is written";
}

TEST(FixedPlacesTest, ConfigurationKeysReachTheirPlaces) {
    // A CLS key gives a character code: 65 becomes 'A' at 128 and 90 becomes 'Z' at 133, while the
    // codes not given stay NUL. 32 gives a real blank, which must remain distinct from the NULs
    // beside it. TIME_LIMIT=300 is held to 255, and 0 is kept as 0 and does not fall back to the
    // default of 60.
    const struct {
        std::vector<std::string_view> lines;
        std::string_view classCodes;  // positions 128 to 133
        std::string_view timeLimit;   // positions 152 to 154
    } cases[] = {
        {{}, "\0\0\0\0\0\0"sv, " 60"},
        {{"CLS1=65"}, "A\0\0\0\0\0"sv, " 60"},
        {{"CLS1=65", "CLS6=90", "TIME_LIMIT=7"}, "A\0\0\0\0Z"sv, "  7"},
        {{"CLS3=130", "TIME_LIMIT=300"}, "\0\0\x82\0\0\0"sv, "255"},
        {{"CLS2=32", "TIME_LIMIT=0"}, "\0 \0\0\0\0"sv, "  0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lines.size() << " lines, first "
                                          << (c.lines.empty() ? "" : c.lines.front()));
        UserlogEntry entry;
        // The defaults must be set before the lines are applied, or they would overwrite the
        // configured values. Decoding comes last, as it reads the privilege map the lines may
        // change.
        SetEntryDefaults(entry);
        PrivMap privMap{};
        PrivLevels privLevels = kDefaultPrivLevels;
        for (std::string_view line : c.lines) {
            // Guards against a line in the table without '='. It would otherwise leave the entry
            // at its defaults and the failure would seem to lie in the layout.
            ASSERT_NE(config::ApplyConfigLine(line, entry, privMap, privLevels).outcome,
                      config::LineOutcome::kMissingEqualSign);
        }
        // A user record of all 0xFF, the opposite of the zeros used elsewhere: if a user byte
        // reached the class codes, the time limit or the fixed bytes, it would show.
        DecodeUserFields(MakeRecord({}, 0xFF), UserLayout::kMaximus2, privMap, privLevels, entry);
        const std::string record = LaidOut(entry);
        EXPECT_EQ(Field(record, 128, 6), c.classCodes);
        EXPECT_EQ(Field(record, 152, 3), c.timeLimit);
        // Whatever the keys and the user: six NULs, then two blanks.
        EXPECT_EQ(Field(record, 275, 8), "\0\0\0\0\0\0  "sv);
        EXPECT_EQ(record[0], ' ');
    }
}

// The image is reused for every user: a short value after a long one leaves
// nothing of the long one behind.
TEST(FixedPlacesTest, ReusedImageKeepsNothingOfThePreviousUser) {
    // Values that fill their fields: 30 letters, 8 letters, a number cut to ten characters and one
    // of five digits. The entry after it is short in the same fields, so whatever is not
    // overwritten stays visible.
    UserlogEntry longer = PlainEntry();
    longer.text0A = std::string_view(std::string(30, 'L'));
    longer.text36 = std::string_view(std::string(30, 'C'));
    longer.text112 = "PASSWORD";
    longer.bytes206 = kMin32;
    longer.word128 = 65535;
    longer.flag133 = true;
    // text36 is left empty on purpose: the 30 letters of the longer entry must give way to 30
    // blanks although there is no text to write.
    UserlogEntry shorter = PlainEntry();
    shorter.text0A = "Al";
    shorter.text112 = "pw";
    // One digit after "-214748364": nine blanks have to replace the sign and the leading digits.
    shorter.bytes206 = 1;
    shorter.word128 = 2;

    DbfRecord image;
    image.bytes.fill(kUntouched);
    // LayOutRecord has to write the flag byte too, or this mark would survive both calls.
    image.bytes[0] = '*';  // as a deleted record would carry it
    LayOutRecord(longer, image);
    LayOutRecord(shorter, image);
    // Compared with a layout into a fresh image, so the outcome must not depend on what the image
    // held before.
    EXPECT_EQ(std::string(image.bytes.begin(), image.bytes.end()), LaidOut(shorter));
}

// ------------------------------------------------- every field in its place

// One field as the layout defines it: the member that feeds it and the bytes
// its value must give.
struct PlannedField {
    // The member's name as written in the source, for messages only.
    std::string member;
    std::size_t width;
    // The whole field, fill included, so its size should equal `width`.
    std::string bytes;
};

// Gives every member a value of its own, told apart from its neighbours by
// the field's index, and notes what each field must then hold.
class RecordPlan {
   public:
    // Starts the text with the field's index and pads it with a letter picked by the same index.
    // Field 3 with width 8 gets "3dddddd" and one blank; field 0 with width 30 gets "0", 25 times
    // 'a', the byte 0x82 and three blanks. Two texts that changed places would therefore not
    // match.
    template <std::size_t Max>
    void Text(BoundedText<Max>& member, std::size_t width, const char* name) {
        static_assert(Max <= 64);
        // Short of the width, so that the fill shows too; a CP437 byte in the
        // long fields.
        std::string text = std::to_string(Index());
        // One short of a narrow field and three short of a wide one, but at least one character,
        // since an empty text would look the same in each field.
        const std::size_t length = width < 30 ? (width > 1 ? width - 1 : 1) : width - 3;
        while (text.size() < length) text.push_back(static_cast<char>('a' + Index() % 26));
        if (width >= 30) text.back() = '\x82';
        // A failed ASSERT returns from this helper only. The field is then not added, and the
        // count of planned fields in the test comes out too small.
        ASSERT_LE(text.size(), Max) << name;
        member = std::string_view(text);
        Add(name, width, text + std::string(width - text.size(), ' '));
    }

    // Picks a value by member type and width that fits and would expose a wrong rendering. The
    // index stays below 125, so 100 + index is at most 224 and fits an unsigned byte, and 40000 +
    // index is at most 40124 and fits 16 unsigned bits.
    template <typename T>
    void Number(T& member, std::size_t width, const char* name) {
        std::int64_t value = 0;
        if constexpr (std::is_same_v<T, std::int32_t>) {
            // Negative and exactly as wide as the field: field 50 would give "-100000050". That
            // leaves no blanks, so a lost sign or digit shows.
            value = -100000000 - static_cast<std::int64_t>(Index());  // ten characters
        } else if (width >= 5) {
            // Read as a signed 16-bit number, 40000 would come out as -25536.
            value = 40000 + Index();  // above the signed 16-bit range
        } else if (width == 3) {
            value = 100 + Index();
        } else if (width == 2) {
            // Wraps at 100, so field 105 gives 5, which also tests the blank in front of a single
            // digit.
            value = Index() % 100;
        } else {
            value = Index() % 10;
        }
        // Checked before the cast, which would silently wrap a value too large for the member.
        ASSERT_LE(value, std::int64_t{std::numeric_limits<T>::max()}) << name;
        member = static_cast<T>(value);
        const std::string text = std::to_string(value);
        // The value must fit uncut, because the expected text below is padded but not shortened; a
        // longer one would make the subtraction wrap around.
        ASSERT_LE(text.size(), width) << name;
        Add(name, width, std::string(width - text.size(), ' ') + text);
    }

    void Flag(bool& member, std::size_t width, const char* name) {
        // Follows the parity of the index, so flags next to each other differ and swapping two of
        // them shows.
        member = Index() % 2 == 0;
        Add(name, width, member ? "T" : "F");
    }

    void Character(char& member, std::size_t width, const char* name) {
        // Shifted by the index like the fill letters of the texts, but in upper case.
        member = static_cast<char>('A' + Index() % 26);
        Add(name, width, std::string(1, member));
    }

    const std::vector<PlannedField>& Fields() const { return fields_; }

   private:
    // The number of fields noted so far, which is also the index of the field being planned. It
    // stays the same within a method only because each of them calls Add as its last step.
    std::size_t Index() const { return fields_.size(); }
    void Add(const char* name, std::size_t width, std::string bytes) {
        fields_.push_back({name, width, std::move(bytes)});
    }

    std::vector<PlannedField> fields_;
};

// Needs variables called `entry` and `plan` where it is used. #member is the source text, so
// members set in a loop are all named with "[i]"; the field index in the test's trace tells them
// apart.
#define PLAN(kind, member, width) plan.kind(entry.member, width, #member)

// The record table, field by field.
void PlanEveryField(UserlogEntry& entry, RecordPlan& plan) {
    // The order here is the order in the record, because a field's position is 1 plus the widths
    // before it: text112 falls at 1 + 30 + 30 + 30 = 91 and privValue at 99. A new field has to be
    // put in at its place, and the values planned for the fields after it change with their index.
    PLAN(Text, text0A, 30);
    PLAN(Text, text0B, 30);
    PLAN(Text, text36, 30);
    PLAN(Text, text112, 8);
    PLAN(Number, privValue, 3);
    PLAN(Text, bits196, 8);
    PLAN(Text, bits197, 8);
    PLAN(Number, byte134, 3);
    PLAN(Flag, flag138Bit1, 1);
    PLAN(Flag, flag133, 1);
    PLAN(Flag, fixedFlag123, 1);
    PLAN(Flag, lineFeeds, 1);
    PLAN(Number, byte174, 3);
    PLAN(Text, classCodes, 6);
    PLAN(Number, word128, 5);
    PLAN(Number, fixedNumber139, 1);
    PLAN(Number, fixedNumber140, 5);
    PLAN(Flag, fixedFlag145, 1);
    PLAN(Flag, fixedFlag146, 1);
    PLAN(Flag, fixedFlag147, 1);
    PLAN(Flag, fixedFlag148, 1);
    PLAN(Flag, fixedFlag149, 1);
    PLAN(Flag, flag164Bit1, 1);
    PLAN(Flag, skipUser, 1);
    PLAN(Number, timeLimit, 3);
    PLAN(Text, date192, 8);
    PLAN(Text, time192, 4);
    // Date and time alternate: nine stamps of 8 + 4 bytes fill 167 to 274, which puts the next
    // field at 275.
    for (int i = 0; i < 9; ++i) {
        PLAN(Text, fixedStamps[i].date, 8);
        PLAN(Text, fixedStamps[i].time, 4);
    }
    // Planned as an ordinary text, so this shows the field being fed from the member and not from
    // a constant in the layout.
    PLAN(Text, fixedBytes275, 8);
    PLAN(Text, bits198, 8);
    PLAN(Text, bits199, 8);
    PLAN(Number, fixedNumber299, 5);
    // bytes206 comes before bytes202 in the record, at 304 and 314, against the order of the
    // numbers in their names.
    PLAN(Number, bytes206, 10);
    PLAN(Number, bytes202, 10);
    PLAN(Number, dlLimit, 10);
    PLAN(Number, callLimit, 3);
    PLAN(Number, fixedNumber337, 3);
    PLAN(Number, minsLimit, 5);
    PLAN(Number, fixedNumber345, 5);
    PLAN(Number, hours186A, 5);
    PLAN(Number, minutes186A, 2);
    PLAN(Number, fixedNumber357, 5);
    PLAN(Number, fixedNumber362, 2);
    PLAN(Number, hours186B, 5);
    PLAN(Number, minutes186B, 2);
    PLAN(Number, bytes210, 10);
    PLAN(Number, byte175, 3);
    PLAN(Text, fixedText384, 64);
    PLAN(Number, word176, 5);
    PLAN(Number, word178, 5);
    PLAN(Flag, flag135Bit4, 1);
    PLAN(Flag, multLogin, 1);
    PLAN(Number, code201A, 2);
    PLAN(Number, code201B, 2);
    PLAN(Number, mepStyle, 1);
    PLAN(Number, mepPoint, 1);
    PLAN(Number, choice138Bit3, 1);
    PLAN(Flag, mepPrompt, 1);
    PLAN(Text, fixedDate468, 8);
    PLAN(Flag, fixedFlag476, 1);
    PLAN(Flag, fixedFlag477, 1);
    PLAN(Character, letter200, 1);
    PLAN(Number, fixedNumber479, 5);
    PLAN(Number, fixedNumber484, 10);
    PLAN(Text, fixedText494, 30);
    PLAN(Text, fixedText524, 30);
    PLAN(Text, fixedText554, 30);
    PLAN(Text, fixedText584, 30);
    PLAN(Text, text72, 30);
    PLAN(Text, text93, 30);
    PLAN(Text, fixedText674, 30);
    // Wide and narrow alternate, 18 times 7 bytes from 704 to 829, so the last date starts at 830.
    for (int i = 0; i < 18; ++i) {
        PLAN(Number, fixedPairs[i].wide, 5);
        PLAN(Number, fixedPairs[i].narrow, 2);
    }
    PLAN(Text, date182, 8);
}

#undef PLAN

// A field as a dBase reader finds it: the template's descriptor, at the
// position that the widths of the descriptors before it add up to.
struct DescribedField {
    std::string name;
    std::size_t position;
    std::size_t width;
};

// Reads the header as the dBase format lays it out: header length at byte 8, record length at byte
// 10, then descriptors of 32 bytes from byte 32 on, closed by 0x0D. Positions are summed from the
// widths and owe nothing to the layout table, which makes this an independent check of it.
std::vector<DescribedField> TemplateFields(std::size_t& recordLength) {
    const std::string bytes = quilmet::testing::ShippedTemplate();
    // The cast keeps bytes above 0x7F positive where char is signed. at() throws if a header names
    // more bytes than the file has, so a cut template cannot be read past its end.
    auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes.at(i)); };
    std::vector<DescribedField> fields;
    // Too short for a header and one byte after it. recordLength is left as the caller set it, and
    // the empty list fails the caller's count.
    if (bytes.size() < 33) return fields;
    auto word = [&](std::size_t i) {
        const std::uint8_t bytesAt[2] = {at(i), at(i + 1)};
        return quilmet::testing::LittleEndian16(bytesAt);
    };
    const std::size_t headerLength = word(8);
    recordLength = word(10);
    // The deletion flag takes byte 0 and has no descriptor.
    std::size_t position = 1;
    // The bound stops where no whole descriptor is left before the header's end. With 125
    // descriptors and the closing byte the header is 32 + 125 * 32 + 1 = 4033 long: the last
    // descriptor starts at 4000, and 4032 is still below 4033, while the next round would need
    // 4064.
    for (std::size_t d = 32; d + 32 < headerLength && at(d) != 0x0D; d += 32) {
        std::string name = bytes.substr(d, 11);
        // Cuts the name at its first NUL; a name that uses all 11 bytes has none and is kept
        // whole.
        name.resize(name.find('\0') == std::string::npos ? 11 : name.find('\0'));
        const std::size_t width = at(d + 16);
        fields.push_back({name, position, width});
        position += width;
    }
    return fields;
}

TEST(WholeRecordLayoutTest, EveryMemberLandsInTheFieldTheTemplateDescribes) {
    UserlogEntry entry = PlainEntry();
    RecordPlan plan;
    PlanEveryField(entry, plan);
    const std::vector<PlannedField>& planned = plan.Fields();
    // Both counts are asserted before the loop, which uses one index for both lists and would
    // otherwise read past the shorter one.
    ASSERT_EQ(planned.size(), 125u);

    std::size_t recordLength = 0;
    const std::vector<DescribedField> described = TemplateFields(recordLength);
    ASSERT_EQ(described.size(), 125u) << "descriptors in data/UL_BLANK.DBF";
    EXPECT_EQ(recordLength, 838u);

    // Laid out only after all members are planned, so a field that picks up another member's value
    // shows up against the plan.
    const std::string record = LaidOut(entry);
    ASSERT_EQ(record.size(), 838u);
    EXPECT_EQ(record[0], ' ');
    // The planned values are digits, letters, blanks, minus signs and the byte 0x82, so a '#' can
    // only be a byte left from the fill.
    EXPECT_EQ(record.find(kUntouched), std::string::npos) << "every byte is written";

    std::size_t position = 1;  // where the record table puts the field
    for (std::size_t i = 0; i < planned.size(); ++i) {
        const PlannedField& field = planned[i];
        const DescribedField& reader = described[i];
        SCOPED_TRACE(::testing::Message() << "field " << i << " " << reader.name << ", member "
                                          << field.member << " at " << position);
        EXPECT_EQ(reader.width, field.width);
        // Compares the sum of the template's widths with the sum of the planned ones. After one
        // wrong width, the positions of the fields behind it fail as well, so the first failure
        // reported is the one to look at.
        EXPECT_EQ(reader.position, position);
        EXPECT_EQ(Field(record, reader.position, reader.width), field.bytes);
        position += field.width;
    }
    // The flag byte and all the widths add up to the record's length, so no bytes are left over
    // after the last field.
    EXPECT_EQ(position, 838u);
}

// Where a record is laid out in the output's ring: only a place that holds
// an earlier record of the same run keeps its fixed fields.
TEST(HoldsEarlierRecordTest, OnlyARecordOfTheSameRun) {
    // Where the first record starts, which is the length of a header with 125 descriptors: 32 +
    // 125 * 32 + 1. Record n starts at kFirst + 838 * n.
    constexpr std::uint64_t kFirst = 4033;
    // `held` is the output position of what now lies in the place, with all bits set for nothing.
    // To count, it must be the start of a record of this run that comes before `position`. kFirst
    // - 838 is a whole number of records away but lies in the header, and kFirst + 838 * 5000 + 1
    // is in range but one byte off a record's start; both must be refused.
    const struct {
        const char* name;
        std::uint64_t position, held;
        std::int64_t recordsBefore;
        bool holds;
    } cases[] = {
        {"nothing held", kFirst + 838 * 5000, ~std::uint64_t{0}, 5000, false},
        {"the first record of the run, written 4000 records earlier", kFirst + 838 * 4000, kFirst,
         4000, true},
        {"a later record", kFirst + 838 * 9000, kFirst + 838 * 5000, 9000, true},
        {"the header's bytes", kFirst + 838 * 4000, kFirst - 838, 4000, false},
        {"bytes before the header's end", kFirst + 838 * 10, 5, 10, false},
        {"not on a record's start", kFirst + 838 * 9000, kFirst + 838 * 5000 + 1, 9000, false},
        {"the place itself", kFirst + 838 * 10, kFirst + 838 * 10, 10, false},
        {"no record before", kFirst, kFirst - 838 * 2, 0, false},
    };
    for (const auto& c : cases) {
        // EXPECT rather than ASSERT, with the case's name as the message, so one wrong answer does
        // not hide the others.
        EXPECT_EQ(HoldsEarlierRecord(c.position, c.held, c.recordsBefore), c.holds) << c.name;
    }
}

}  // namespace
}  // namespace quilmet::convert
