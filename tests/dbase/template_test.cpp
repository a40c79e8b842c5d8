// The template: the shipped file must be exactly what the generator makes
// from the record layout and carry the sum the check expects; a run's header
// is the template's first 4033 bytes with the count, judged by their sum.
#include "dbase/blank_template.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "board.h"
#include "convert/record_layout.h"
#include "dbase/dbf_format.h"

namespace quilmet::dbase {
namespace {

using quilmet::testing::kCountOffset;
using quilmet::testing::kDescriptorSize;
using quilmet::testing::kDescriptorStart;
using quilmet::testing::kShippedTemplateSum;
using quilmet::testing::ShippedTemplate;

// Going through unsigned char makes 0xFF read as 255, not -1, where char is signed. The checked
// at() throws on an offset past the end, which is why the tests assert the file's size before
// reading from it.
std::uint8_t At(const std::string& bytes, std::size_t offset) {
    return static_cast<std::uint8_t>(bytes.at(offset));
}

// Low byte first: the record length 838 is 0x0346, so it is stored as 46 03.
unsigned Word(const std::string& bytes, std::size_t offset) {
    const std::uint8_t word[2] = {At(bytes, offset), At(bytes, offset + 1)};
    return quilmet::testing::LittleEndian16(word);
}

// Takes the leading bytes that fit a header, so the final 0x1A of the shipped file is left out.
// Input shorter than a header leaves the rest zero.
HeaderBytes HeaderOf(const std::string& bytes) {
    HeaderBytes header{};
    for (std::size_t i = 0; i < header.size() && i < bytes.size(); ++i) header[i] = At(bytes, i);
    return header;
}

TEST(BlankTemplate, ShippedFileIsWhatTheGeneratorWrites) {
    const std::string shipped = ShippedTemplate();
    ASSERT_EQ(shipped.size(), 4034u) << "data/UL_BLANK.DBF missing or of the wrong size";
    const TemplateBytes built = BuildBlankTemplate();
    // ASSERT ends the test at the first mismatch, so one shifted byte does not report thousands of
    // differences.
    for (std::size_t i = 0; i < built.size(); ++i) {
        ASSERT_EQ(built[i], At(shipped, i)) << "first difference at byte " << i;
    }
}

TEST(BlankTemplate, HeaderDescribesAnEmptyTableOf838ByteRecords) {
    const std::string bytes = ShippedTemplate();
    ASSERT_EQ(bytes.size(), 4034u);
    EXPECT_EQ(At(bytes, 0), 0x03) << "dBase III without memo";
    for (std::size_t i = 4; i < 8; ++i) EXPECT_EQ(At(bytes, i), 0) << "record count byte " << i;
    // 32 bytes of fixed header, 125 descriptors of 32 bytes and the terminator: 32 + 4000 + 1 =
    // 4033. With no records, the end mark at offset 4033 comes right after it.
    EXPECT_EQ(Word(bytes, 8), 4033u) << "header length";
    EXPECT_EQ(Word(bytes, 10), 838u) << "record length";
    EXPECT_EQ(At(bytes, 29), 0x01) << "language driver: code page 437";
    EXPECT_EQ(At(bytes, 4032), 0x0D) << "header terminator";
    EXPECT_EQ(At(bytes, 4033), 0x1A) << "end of the empty table";
}

TEST(BlankTemplate, DescriptorsFollowTheRecordLayout) {
    const std::string bytes = ShippedTemplate();
    ASSERT_EQ(bytes.size(), 4034u);
    std::set<std::string> names;
    // Summed from the widths stored in the file, not from the layout table, so the total below
    // tests what a reader would add up.
    std::size_t widths = 0;
    for (std::size_t i = 0; i < convert::kFieldCount; ++i) {
        const convert::FieldSpec& field = convert::kFields[i];
        const std::size_t at = kDescriptorStart + i * kDescriptorSize;
        SCOPED_TRACE(::testing::Message() << "descriptor " << i << " (" << field.name << ")");

        // An 11-byte name field: the name, then NULs.
        const std::string stored = bytes.substr(at, 11);
        const std::string name = stored.substr(0, stored.find('\0'));
        EXPECT_EQ(name, field.name);
        // Nothing but NULs may follow the first NUL. If the field held no NUL, name would be all
        // 11 bytes and the length limit below would fail.
        EXPECT_EQ(stored.find_first_not_of('\0', name.size()), std::string::npos);
        EXPECT_GE(name.size(), 1u);
        EXPECT_LE(name.size(), 10u);
        EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"),
                  std::string::npos);
        // insert() reports false in second when the name is already in the set.
        EXPECT_TRUE(names.insert(name).second) << "name used twice";

        // The view holds three characters without the closing NUL, so a zero type byte is not
        // found and fails too.
        EXPECT_NE(std::string_view("CNL").find(static_cast<char>(At(bytes, at + 11))),
                  std::string_view::npos)
            << "a text, number or logical field";
        EXPECT_EQ(At(bytes, at + 16), field.width);
        EXPECT_EQ(At(bytes, at + 17), 0) << "no decimals";
        widths += At(bytes, at + 16);
    }
    EXPECT_EQ(widths + 1, 838u) << "the fields and the deletion flag make the record";
    EXPECT_EQ(At(bytes, kDescriptorStart + convert::kFieldCount * kDescriptorSize), 0x0D)
        << "the header's terminator follows the last descriptor";
}

// A reader finds a field by adding up the widths before it; a few fields
// whose positions and kinds in the record are known must be found there.
TEST(BlankTemplate, ReadersFindFieldsAtTheirRecordPositions) {
    const std::string bytes = ShippedTemplate();
    ASSERT_EQ(bytes.size(), 4034u);
    // index counts descriptors from 0; position is the field's byte offset in the record, where
    // byte 0 is the deletion flag. The last anchor ends at 830 + 8 = 838, the record length.
    struct Anchor {
        std::size_t index;
        std::size_t position;
        std::size_t width;
        char type;
    };
    constexpr Anchor kAnchors[] = {
        {0, 1, 30, 'C'},    {3, 91, 8, 'C'},    {4, 99, 3, 'N'},   {11, 124, 1, 'L'},
        {13, 128, 6, 'C'},  {23, 151, 1, 'L'},  {24, 152, 3, 'N'}, {45, 275, 8, 'C'},
        {49, 304, 10, 'N'}, {64, 384, 64, 'C'}, {78, 478, 1, 'C'}, {85, 614, 30, 'C'},
        {123, 828, 2, 'N'}, {124, 830, 8, 'C'},
    };
    for (const Anchor& anchor : kAnchors) {
        SCOPED_TRACE(::testing::Message() << "descriptor " << anchor.index);
        // Starts at 1 to step over the deletion flag. For descriptor 4, the widths of descriptors
        // 0 to 3 bring it to 99: descriptor 3 begins at 91 and is 8 wide.
        std::size_t position = 1;
        for (std::size_t i = 0; i < anchor.index; ++i) {
            position += At(bytes, kDescriptorStart + i * kDescriptorSize + 16);
        }
        const std::size_t at = kDescriptorStart + anchor.index * kDescriptorSize;
        EXPECT_EQ(position, anchor.position);
        EXPECT_EQ(At(bytes, at + 16), anchor.width);
        EXPECT_EQ(static_cast<char>(At(bytes, at + 11)), anchor.type);
    }
}

TEST(TemplateCheck, OnlyTheExactLengthIsAccepted) {
    // 0x100000FC2 is 2^32 + 4034: a size cut to 32 bits before the comparison would wrongly pass
    // as 4034.
    const struct {
        std::uint64_t size;
        bool right;
    } cases[] = {{0, false}, {4033, false}, {4034, true}, {4035, false}, {0x100000FC2, false}};
    for (const auto& c : cases) EXPECT_EQ(TemplateLengthIsRight(c.size), c.right) << c.size;
}

// The header copy: the count goes into bytes 4 to 7, little-endian; the sum
// is taken over the bytes as the template stores them, wrapping at 16 bits.
TEST(TemplateCheck, HeaderCopyCarriesTheCountAndJudgesTheStoredSum) {
    const std::string shipped = ShippedTemplate();
    ASSERT_EQ(shipped.size(), 4034u);
    // stored is the header handed in, count the number to write into the copy, and sum the
    // expected 16-bit sum of stored, not of the finished copy.
    struct Case {
        const char* name;
        HeaderBytes stored;
        std::uint32_t count;
        std::uint16_t sum;
    };
    std::vector<Case> cases;
    cases.push_back({"the shipped header, no users", HeaderOf(shipped), 0, kShippedTemplateSum});
    // Four different bytes, so a swapped order shows: bytes 4 to 7 must become 04 03 02 01.
    cases.push_back({"the shipped header, a count in every byte", HeaderOf(shipped), 0x01020304,
                     kShippedTemplateSum});
    // Summing after the count was written would add 4 x 255 = 1020 here and miss the expected
    // value.
    cases.push_back({"the largest count", HeaderOf(shipped), 0xFFFFFFFF, kShippedTemplateSum});
    // The template's own count is summed, though the copy replaces it.
    HeaderBytes counted = HeaderOf(shipped);
    // The highest byte of the stored count, zero in the shipped file.
    counted[kCountOffset + 3] = 1;
    cases.push_back({"a count byte raised by 1", counted, 7, kShippedTemplateSum + 1});
    HeaderBytes terminator = HeaderOf(shipped);
    // Offset 4032 is the last header byte, so a sum that stopped one byte early would not notice
    // the change.
    terminator[4032] = 0x0C;
    cases.push_back({"the terminator lowered by 1", terminator, 7, kShippedTemplateSum - 1});
    // 257 zero bytes made 0xFF and one made 1 add exactly 65536.
    HeaderBytes wrapped = HeaderOf(shipped);
    int changed = 0;
    for (std::size_t at = 32; at < wrapped.size() && changed < 258; ++at) {
        // The post-increment numbers the zero bytes from 0: numbers 0 to 256 become 0xFF and
        // number 257 becomes 1, giving 257 x 255 + 1 = 65536. Bytes that are not zero stay as they
        // are, since changing them would add a different amount.
        if (wrapped[at] == 0) wrapped[at] = changed++ < 257 ? 0xFF : 0x01;
    }
    // With fewer than 258 zero bytes the sum would not wrap back to the shipped one.
    ASSERT_EQ(changed, 258);
    cases.push_back({"a sum 65536 above the shipped one", wrapped, 3, kShippedTemplateSum});
    HeaderBytes ones;
    ones.fill(0xFF);
    cases.push_back({"every byte 0xFF: 4033 x 255 wraps to 45375", ones, 1, 45375});
    HeaderBytes zeros{};
    cases.push_back({"every byte 0", zeros, 1, 0});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HeaderCopy copy = CopyTemplateHeader(c.stored, c.count);
        EXPECT_EQ(copy.byteSum, c.sum);
        // The verdict follows from the sum alone, so the wrapped header must be judged right
        // although its bytes differ from the shipped ones.
        EXPECT_EQ(copy.sumIsRight, c.sum == kShippedTemplateSum);
        EXPECT_EQ(quilmet::testing::LittleEndian32(&copy.bytes[kCountOffset]), c.count);
        for (std::size_t i = 0; i < copy.bytes.size(); ++i) {
            // The count was compared above; the other bytes must match what was handed in, even
            // when the sum is wrong.
            if (i >= 4 && i < 8) continue;
            ASSERT_EQ(copy.bytes[i], c.stored[i]) << "byte " << i << " is not the template's";
        }
    }
}

// The board's page marks byte 29 of the copy, and nothing else; a page that
// is not in the table, or none, keeps the template's byte.
TEST(TemplateCheck, CodePageMarksTheLanguageDriverByteOnly) {
    // The last case passes 0x66, the driver byte of page 865, as if it were a page number: a
    // lookup that searched the wrong column would find it.
    const struct {
        std::uint16_t codePage;
        std::uint8_t byte29;
    } cases[] = {
        {437, 0x01},
        {850, 0x02},
        {852, 0x64},
        {857, 0x6B},
        {860, 0x24},
        {861, 0x67},
        {863, 0x1C},
        {865, 0x66},
        {866, 0x65},
        {737, 0x6A},
        // Not pages of the table: the template's byte (0x7F here) stays.
        {0, 0x7F},
        {1252, 0x7F},
        {65535, 0x7F},
        {0x66, 0x7F},
    };
    HeaderBytes stored = HeaderOf(ShippedTemplate());
    // The shipped byte is 0x01, the same as the mark for 437. 0x7F is none of the expected marks,
    // so a byte left alone can be told from one that was written.
    stored[kLanguageDriverOffset] = 0x7F;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        // MarkCodePage changes its argument in place, so each case starts from a fresh copy.
        HeaderBytes marked = stored;
        MarkCodePage(marked, c.codePage);
        EXPECT_EQ(marked[kLanguageDriverOffset], c.byte29);
        for (std::size_t i = 0; i < marked.size(); ++i) {
            if (i == kLanguageDriverOffset) continue;
            ASSERT_EQ(marked[i], stored[i]) << "byte " << i << " changed";
        }
    }
}

}  // namespace
}  // namespace quilmet::dbase
