// The shipped blank template: it must be exactly what the generator makes
// from the record layout, carry the sum the template check expects, and be a
// dBase III header that readers take as the 838-byte record.
#include "dbase/blank_template.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "convert/record_layout.h"
#include "dbase/dbf_format.h"
#include "run_quilmet.h"

namespace quilmet::dbase {
namespace {

constexpr std::size_t kDescriptorStart = 32;
constexpr std::size_t kDescriptorSize = 32;

using quilmet::testing::ShippedTemplate;

std::uint8_t At(const std::string& bytes, std::size_t offset) {
    return static_cast<std::uint8_t>(bytes.at(offset));
}

unsigned Word(const std::string& bytes, std::size_t offset) {
    return At(bytes, offset) | At(bytes, offset + 1) << 8;
}

TemplateBytes AsTemplate(const std::string& bytes) {
    TemplateBytes result{};
    for (std::size_t i = 0; i < result.size() && i < bytes.size(); ++i) result[i] = At(bytes, i);
    return result;
}

TEST(BlankTemplate, ShippedFileIsWhatTheGeneratorWrites) {
    const std::string shipped = ShippedTemplate();
    ASSERT_EQ(shipped.size(), kTemplateSize) << "data/UL_BLANK.DBF missing or of the wrong size";
    const TemplateBytes built = BuildBlankTemplate();
    for (std::size_t i = 0; i < built.size(); ++i) {
        ASSERT_EQ(built[i], At(shipped, i)) << "first difference at byte " << i;
    }
}

TEST(BlankTemplate, ExpectedSumIsTheSumOfTheShippedHeader) {
    const std::string shipped = ShippedTemplate();
    ASSERT_EQ(shipped.size(), kTemplateSize);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < kHeaderSize; ++i) sum += At(shipped, i);
    EXPECT_EQ(kExpectedTemplateSum, sum % 65536);
    EXPECT_EQ(HeaderByteSum(AsTemplate(shipped).data()), kExpectedTemplateSum);

    // The last byte lies outside the sum; the header terminator inside it.
    TemplateBytes bytes = AsTemplate(shipped);
    bytes[kHeaderSize] = 0x00;
    EXPECT_EQ(HeaderByteSum(bytes.data()), kExpectedTemplateSum);
    bytes[kHeaderSize - 1] = 0x0E;
    EXPECT_EQ(HeaderByteSum(bytes.data()), static_cast<std::uint16_t>(kExpectedTemplateSum + 1));
}

TEST(BlankTemplate, HeaderDescribesAnEmptyTableOf838ByteRecords) {
    const std::string bytes = ShippedTemplate();
    ASSERT_EQ(bytes.size(), kTemplateSize);
    EXPECT_EQ(At(bytes, 0), 0x03) << "dBase III without memo";
    for (std::size_t i = 4; i < 8; ++i) EXPECT_EQ(At(bytes, i), 0) << "record count byte " << i;
    EXPECT_EQ(Word(bytes, 8), 4033u) << "header length";
    EXPECT_EQ(Word(bytes, 10), 838u) << "record length";
    EXPECT_EQ(At(bytes, 29), 0x01) << "language driver: code page 437";
    EXPECT_EQ(At(bytes, 4032), 0x0D) << "header terminator";
    EXPECT_EQ(At(bytes, 4033), 0x1A) << "end of the empty table";
}

char ExpectedType(convert::Rendering rendering) {
    switch (rendering) {
        case convert::Rendering::kNumber: return 'N';
        case convert::Rendering::kLogical: return 'L';
        case convert::Rendering::kText:
        case convert::Rendering::kCharacter: return 'C';
    }
    return '?';
}

TEST(BlankTemplate, DescriptorsFollowTheRecordLayout) {
    const std::string bytes = ShippedTemplate();
    ASSERT_EQ(bytes.size(), kTemplateSize);
    std::set<std::string> names;
    std::size_t widths = 0;
    for (std::size_t i = 0; i < convert::kFieldCount; ++i) {
        const convert::FieldSpec& field = convert::kFields[i];
        const std::size_t at = kDescriptorStart + i * kDescriptorSize;
        SCOPED_TRACE(::testing::Message() << "descriptor " << i << " (" << field.name << ")");

        // An 11-byte name field: the name, then NULs.
        const std::string stored = bytes.substr(at, 11);
        const std::string name = stored.substr(0, stored.find('\0'));
        EXPECT_EQ(name, field.name);
        EXPECT_EQ(stored.find_first_not_of('\0', name.size()), std::string::npos);
        EXPECT_GE(name.size(), 1u);
        EXPECT_LE(name.size(), 10u);
        EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"), std::string::npos);
        EXPECT_TRUE(names.insert(name).second) << "name used twice";

        EXPECT_EQ(static_cast<char>(At(bytes, at + 11)), ExpectedType(field.rendering));
        EXPECT_EQ(At(bytes, at + 16), field.width);
        EXPECT_EQ(At(bytes, at + 17), 0) << "no decimals";
        widths += At(bytes, at + 16);
    }
    EXPECT_EQ(widths + 1, 838u) << "the fields and the deletion flag make the record";
    EXPECT_EQ(kDescriptorStart + convert::kFieldCount * kDescriptorSize, 4032u);
}

// A reader finds a field by adding up the widths before it; a few fields
// whose positions in the record are known must be found there.
TEST(BlankTemplate, ReadersFindFieldsAtTheirRecordPositions) {
    const std::string bytes = ShippedTemplate();
    ASSERT_EQ(bytes.size(), kTemplateSize);
    struct Anchor {
        std::size_t index;
        std::size_t position;
        std::size_t width;
        char type;
    };
    constexpr Anchor kAnchors[] = {
        {0, 1, 30, 'C'},     {3, 91, 8, 'C'},    {4, 99, 3, 'N'},    {11, 124, 1, 'L'},
        {13, 128, 6, 'C'},   {23, 151, 1, 'L'},  {24, 152, 3, 'N'},  {45, 275, 8, 'C'},
        {49, 304, 10, 'N'},  {64, 384, 64, 'C'}, {78, 478, 1, 'C'},  {85, 614, 30, 'C'},
        {123, 828, 2, 'N'},  {124, 830, 8, 'C'},
    };
    for (const Anchor& anchor : kAnchors) {
        SCOPED_TRACE(::testing::Message() << "descriptor " << anchor.index);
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

}  // namespace
}  // namespace quilmet::dbase
