/*
 * Builds the blank table image from the field table, and turns a stored template header into the
 * header of an output table. The builder relies on zeroed bytes for the record count, the name
 * padding and whatever else it does not set. For an output table, CopyTemplateHeader comes first
 * and MarkCodePage then alters only the copy, so the page never affects the sum.
 */
#include "dbase/blank_template.h"

#include <algorithm>

#include "console/byte_order.h"
#include "convert/dbf_record.h"
#include "convert/record_layout.h"
#include "dbase/code_pages.h"

namespace quilmet::dbase {

namespace {

constexpr std::uint8_t kDbaseIII = 0x03;
// The release date of the table layout: 1995-03-23 (year minus 1900).
constexpr std::uint8_t kYear = 95, kMonth = 3, kDay = 23;

}  // namespace

TemplateBytes BuildBlankTemplate() {
    TemplateBytes bytes{};
    bytes[0] = kDbaseIII;
    bytes[1] = kYear;
    bytes[2] = kMonth;
    bytes[3] = kDay;
    // Bytes 4 to 7, the record count, stay 0.
    console::WriteLe16(&bytes[kHeaderLengthOffset], static_cast<std::uint16_t>(kHeaderSize));
    console::WriteLe16(&bytes[kRecordLengthOffset],
                       static_cast<std::uint16_t>(convert::kDbfRecordSize));
    // Code page 437 unless the configuration names the board's own page.
    bytes[kLanguageDriverOffset] = LanguageDriverOf(437);

    std::size_t at = kDescriptorStart;
    for (const convert::FieldSpec& field : convert::kFields) {
        // Name: up to 10 characters, NUL-padded to 11 bytes.
        for (std::size_t i = 0; i < field.name.size(); ++i) {
            bytes[at + i] = static_cast<std::uint8_t>(field.name[i]);
        }
        bytes[at + 11] = static_cast<std::uint8_t>(convert::DbfTypeOf(field.rendering));
        bytes[at + 16] = field.width;
        bytes[at + 17] = 0;  // no decimals
        at += kDescriptorSize;
    }
    // After 125 descriptors of 32 bytes, the offset is 32 + 4000 = 4032, the header's last byte;
    // the end-of-file mark then takes 4033, the last byte of the image.
    bytes[at++] = kHeaderTerminator;
    bytes[at] = kEndOfFile;
    return bytes;
}

HeaderCopy CopyTemplateHeader(std::span<const std::uint8_t, kHeaderSize> templateHeader,
                              std::uint32_t recordCount) {
    HeaderCopy copy;
    std::copy(templateHeader.begin(), templateHeader.end(), copy.bytes.begin());
    // Summed from the source, before the count goes in: over a stored count of 0, writing 300
    // (bytes 0x2C and 0x01) would raise the sum by 45 and make a matching template look wrong.
    copy.byteSum = HeaderByteSum(templateHeader.data());
    copy.sumIsRight = copy.byteSum == kExpectedTemplateSum;
    console::WriteLe32(&copy.bytes[kRecordCountOffset], recordCount);
    return copy;
}

void MarkCodePage(HeaderBytes& header, std::uint16_t codePage) {
    if (const std::uint8_t driver = LanguageDriverOf(codePage); driver != 0) {
        header[kLanguageDriverOffset] = driver;
    }
}

}  // namespace quilmet::dbase
