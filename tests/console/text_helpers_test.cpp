// The text and number helpers: field fitting, parts, upper-casing and the
// number reader, whose behaviour at the edges the record layout and the
// configuration reader rely on.
#include "console/text_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "console/text.h"

namespace quilmet::console {
namespace {

using namespace std::string_view_literals;

// Copies the characters into an owning string, so that the result outlives a temporary Text and
// compares directly with a std::string.
std::string Str(const Text& text) { return std::string(text.View()); }

// At 300 characters this is 45 longer than a Text can hold, so whatever is built from it has to
// cut.
const std::string k300(300, 'y');

// ---------------------------------------------------------------- alignment

struct AlignCase {
    // Views with an explicit length rather than C strings, because some cases carry NUL bytes that
    // must count as characters.
    std::string_view text;
    std::uint8_t width;
    char fill;
    std::string_view left;   // LeftAlign result
    std::string_view right;  // RightAlign result
};

// The result has exactly the asked width, whether that means padding or cutting. The side matters
// only when padding: "42" in 5 gets three fills after it or before it, while text as long as the
// width or longer comes out the same from both functions.
TEST(AlignTest, ExactWidthFromEitherSide) {
    const AlignCase cases[] = {
        {"42", 8, ' ', "42      ", "      42"},
        {"42", 5, ' ', "42   ", "   42"},
        {"42", 2, ' ', "42", "42"},
        {"42", 0, ' ', "", ""},
        {"", 0, ' ', "", ""},
        {"", 4, '.', "....", "...."},
        // Too long: both keep the leading characters, so a number keeps its
        // sign and leading digits.
        {"ABCDEFGHI", 8, ' ', "ABCDEFGH", "ABCDEFGH"},
        {"-123456", 4, ' ', "-123", "-123"},
        {"7", 3, '0', "700", "007"},
        {"A\0B"sv, 5, '*', "A\0B**"sv, "**A\0B"sv},
        {"x", 3, '\0', "x\0\0"sv, "\0\0x"sv},
    };
    for (const AlignCase& c : cases) {
        // Without the cast to int, the std::uint8_t width would be streamed as a character instead
        // of a number.
        SCOPED_TRACE(testing::Message() << "text \"" << c.text << "\" width " << int(c.width));
        Text left = LeftAlign(c.text, c.width, c.fill);
        Text right = RightAlign(c.text, c.width, c.fill);
        EXPECT_EQ(left.View(), c.left);
        EXPECT_EQ(right.View(), c.right);
    }
}

// 255 is both the largest width a std::uint8_t can carry and the longest Text, so a counter of 8
// bits has no room here to step past the end.
TEST(AlignTest, FullWidthOf255) {
    Text left = LeftAlign("ab", 255, '-');
    ASSERT_EQ(left.Length(), 255u);
    EXPECT_EQ(left.View().substr(0, 3), "ab-");
    EXPECT_EQ(left[254], '-');

    Text right = RightAlign("ab", 255, '-');
    // This has to be an ASSERT: on a view shorter than 252 characters the substr below would throw
    // instead of reporting a failed check.
    ASSERT_EQ(right.Length(), 255u);
    EXPECT_EQ(right.View().substr(252), "-ab");

    EXPECT_EQ(Str(RightAlign(k300, 255, ' ')), k300.substr(0, 255));
}

// -------------------------------------------------------------------- parts

struct PartCase {
    std::uint8_t count;
    std::string_view text;
    std::string_view left;
};

// The result has the smaller of count and text length, so 9 of "AB" is "AB" with no padding,
// unlike LeftAlign. NUL bytes count like other characters: 2 of three NULs gives two.
TEST(PartTest, FirstCharacters) {
    const PartCase cases[] = {
        {3, "ABCDEF", "ABC"}, {2, "1995", "19"},  {9, "AB", "AB"},
        {2, "AB", "AB"},      {0, "AB", ""},      {0, "", ""},
        {5, "", ""},          {1, "A\0B"sv, "A"}, {2, "\0\0\0"sv, "\0\0"sv},
    };
    for (const PartCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << int(c.count) << " of \"" << c.text << "\"");
        EXPECT_EQ(LeftPart(c.count, c.text).View(), c.left);
    }
}

TEST(PartTest, TextOfMaximumLength) {
    // The single Z sits at index 254, so its presence tells a part of 255 characters from one of
    // 254.
    std::string text = std::string(254, 'a') + "Z";
    EXPECT_EQ(Str(LeftPart(255, text)), text);
    EXPECT_EQ(Str(LeftPart(254, text)), std::string(254, 'a'));
}

// --------------------------------------------------------------- upper case

TEST(UpperTextTest, OnlyAsciiLettersChange) {
    // The bytes from 0x80 up are negative where char is signed, so a change to std::toupper would
    // need a cast to unsigned char first, and could then depend on the locale.
    const struct {
        std::string_view text;
        std::string_view upper;
    } cases[] = {
        {"cfg_lfeed=y", "CFG_LFEED=Y"},
        {"az", "AZ"},
        {"AZ09 `{@[", "AZ09 `{@["},  // the neighbours of a-z and A-Z stay
        {"", ""},
        {"\x81\x84\xA4x", "\x81\x84\xA4X"},  // code page 437 letters stay
        {"a\0b"sv, "A\0B"sv},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpperText(c.text).View(), c.upper) << "text \"" << c.text << "\"";
    }
}

// --------------------------------------------------------- numbers to texts

TEST(IntToTextTest, ShortestDecimal) {
    // INT32_MIN is the awkward value: its magnitude 2147483648 does not fit a std::int32_t, so the
    // digits cannot be had by simply negating the value in its own type.
    const struct {
        std::int32_t value;
        std::string_view text;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {-5, "-5"},
        {10, "10"},
        {99, "99"},
        {-100, "-100"},
        {999999999, "999999999"},
        {1000000000, "1000000000"},
        {999, "999"},
        {1001, "1001"},
        {65535, "65535"},
        {-1000000009, "-1000000009"},
        {2147483647, "2147483647"},
        {-2147483647, "-2147483647"},
        {INT32_MIN, "-2147483648"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IntToText(c.value).View(), c.text) << "value " << c.value;
        // The length includes the minus sign: -100 gives 4 and INT32_MIN gives 11.
        EXPECT_EQ(DecimalLength(c.value), c.text.size()) << "value " << c.value;
    }
}

// --------------------------------------------------------- texts to numbers

struct NumberCase {
    std::string_view text;
    // Malformed text yields 0, the same as a real zero, so the value alone does not tell a caller
    // which of the two it was.
    std::int32_t asLong;  // TextToLong
    std::int16_t asInt;   // TextToInt: the low 16 bits of the same value
};

// The accepted form is blanks, one optional sign, an optional $, then digits up to the very end. A
// decimal magnitude is checked before the sign applies, so "-2147483648" gives 0. Hexadecimal
// digits fill a 32-bit pattern instead, and negating 0x80000000 in 32 bits gives the same pattern
// back.
TEST(NumberReadingTest, DecimalHexAndMalformed) {
    const NumberCase cases[] = {
        // Plain decimal, signs, leading blanks.
        {"12", 12, 12},
        {"  12", 12, 12},
        {"+12", 12, 12},
        {"-12", -12, -12},
        {" -12", -12, -12},
        {"0", 0, 0},
        {"007", 7, 7},
        {"-0", 0, 0},
        // Hexadecimal.
        {"$1F", 31, 31},
        {"$ff", 255, 255},
        {"$aBc", 0xABC, 0xABC},
        {"-$10", -16, -16},
        {"+$10", 16, 16},
        {"  $7FFF", 0x7FFF, 0x7FFF},
        {"$7FFFFFFF", INT32_MAX, -1},
        {"$80000000", INT32_MIN, 0},
        {"$FFFFFFFF", -1, -1},
        {"$000000001", 1, 1},               // nine digits, leading zero harmless
        {"$0000000000000000FF", 255, 255},  // any number of leading zeros
        {"-$80000000", INT32_MIN, 0},       // the only way to write -2^31
        // The 32-bit limit of decimal numbers.
        {"2147483647", INT32_MAX, -1},
        {"-2147483647", -INT32_MAX, 1},
        {"2147483648", 0, 0},
        {"-2147483648", 0, 0},
        {"99999999999999999999", 0, 0},
        {"00000000002147483647", INT32_MAX, -1},
        // Low 16 bits for TextToInt, no range error.
        {"65536", 65536, 0},
        {"65535", 65535, -1},
        {"32767", 32767, 32767},
        {"32768", 32768, -32768},
        {"65541", 65541, 5},
        {"-32769", -32769, 32767},
        {"$10005", 0x10005, 5},
        // Malformed: no digits.
        {"", 0, 0},
        {"   ", 0, 0},
        {"-", 0, 0},
        {"+", 0, 0},
        {"  -", 0, 0},
        {"$", 0, 0},
        {"-$", 0, 0},
        {"abc", 0, 0},
        // Malformed: something after the number.
        {"12 ", 0, 0},
        {"1.5", 0, 0},
        {"12a", 0, 0},
        {"$1G", 0, 0},
        {"+-1", 0, 0},
        {"--1", 0, 0},
        {"1-", 0, 0},
        {"$$1", 0, 0},
        {"12\0"sv, 0, 0},
        // Malformed: only 0x20 counts as a blank, and a sign goes first.
        {"\t12", 0, 0},
        {"- 12", 0, 0},
        {"$-1", 0, 0},
        // Malformed: a set bit beyond 32.
        {"$100000000", 0, 0},
        {"$FFFFFFFFF", 0, 0},
        {"-$100000000", 0, 0},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "text \"" << c.text << "\"");
        EXPECT_EQ(TextToLong(c.text), c.asLong);
        // TextToInt cuts without a range check: -32769 is 0xFFFF7FFF, whose low half 0x7FFF reads
        // as 32767.
        EXPECT_EQ(TextToInt(c.text), c.asInt);
    }
}

TEST(NumberReadingTest, RoundTripsThroughIntToText) {
    // INT32_MIN is left out because it does not survive the trip: IntToText writes "-2147483648",
    // which TextToLong reads as 0.
    const std::int32_t values[] = {0, 1, -1, 9, 10, 12345, -32768, 2147483647, -2147483647};
    for (std::int32_t value : values) {
        EXPECT_EQ(TextToLong(IntToText(value)), value);
    }
}

// ------------------------------------------------------------ bounded texts

TEST(BoundedTextTest, KeepsAtMostItsMaximum) {
    BoundedText<5> text{"abcdefgh"};
    EXPECT_EQ(text.View(), "abcde");

    text.Assign("xy");
    EXPECT_EQ(text.View(), "xy");
    // Only three places are free, so an append that does not fit is taken in part, "123", rather
    // than refused whole.
    text.Append("1234");
    EXPECT_EQ(text.View(), "xy123");
    text.Append('!');
    text.Append("more");
    EXPECT_EQ(text.View(), "xy123");

    // Clearing frees the full text, so the next append starts again at the first character.
    text.Clear();
    EXPECT_TRUE(text.Empty());
    text.Append('q');
    EXPECT_EQ(text.View(), "q");

    Text longest{k300};
    EXPECT_EQ(longest.Length(), 255u);
    EXPECT_EQ(Str(longest), k300.substr(0, 255));
}

TEST(BoundedTextTest, NulBytesAreCharacters) {
    // The sv suffix matters: a plain literal turned into a string_view would end at the first NUL
    // and leave only "a".
    BoundedText<8> text{"a\0b\0"sv};
    ASSERT_EQ(text.Length(), 4u);
    EXPECT_EQ(text.View(), "a\0b\0"sv);
    text.Append("\0\0\0\0\0"sv);
    EXPECT_EQ(text.Length(), 8u);
    EXPECT_EQ(text.View(), "a\0b\0\0\0\0\0"sv);
}

TEST(BoundedTextTest, ComparesByContentAcrossMaxima) {
    EXPECT_EQ(BoundedText<3>{"abc"}, BoundedText<10>{"abc"});
    // The longer text is cut to "abc" on construction, and equality looks at what is held, not at
    // what was given or at the maximum.
    EXPECT_EQ(BoundedText<3>{"abcdef"}, BoundedText<10>{"abc"});
    EXPECT_FALSE(BoundedText<3>{"ab"} == BoundedText<10>{"abc"});
    // A trailing NUL makes the lengths 2 and 1, so the texts differ.
    EXPECT_FALSE((BoundedText<4>{"a\0"sv} == BoundedText<4>{"a"}));
}

}  // namespace
}  // namespace quilmet::console
