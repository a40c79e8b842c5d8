#include "dbase/blank_template.h"

#include "convert/dbf_record.h"
#include "convert/record_layout.h"

namespace quilmet::dbase {

namespace {

constexpr std::uint8_t kDbaseIII = 0x03;
// The release date of the table layout: 1995-03-23 (year minus 1900).
constexpr std::uint8_t kYear = 95, kMonth = 3, kDay = 23;
// Language driver 0x01: code page 437, so that readers decode the texts right.
constexpr std::uint8_t kCodePage437 = 0x01;
constexpr std::size_t kLanguageDriverOffset = 29;
constexpr std::size_t kDescriptorSize = 32;
constexpr std::uint8_t kHeaderTerminator = 0x0D;
constexpr std::uint8_t kEndOfFile = 0x1A;

void PutWord(TemplateBytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

TemplateBytes BuildBlankTemplate() {
    TemplateBytes bytes{};
    bytes[0] = kDbaseIII;
    bytes[1] = kYear;
    bytes[2] = kMonth;
    bytes[3] = kDay;
    // Bytes 4 to 7, the record count, stay 0.
    PutWord(bytes, 8, static_cast<std::uint16_t>(kHeaderSize));
    PutWord(bytes, 10, static_cast<std::uint16_t>(convert::kDbfRecordSize));
    bytes[kLanguageDriverOffset] = kCodePage437;

    std::size_t at = 32;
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
    bytes[at++] = kHeaderTerminator;
    bytes[at] = kEndOfFile;
    return bytes;
}

std::uint16_t HeaderByteSum(const TemplateBytes& bytes) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < kHeaderSize; ++i) sum = static_cast<std::uint16_t>(sum + bytes[i]);
    return sum;
}

}  // namespace quilmet::dbase
