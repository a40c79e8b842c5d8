// The blank dBase III table UL_BLANK.DBF: how the shipped file is built from
// the record layout, and how a run checks a template and copies its header.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "dbase/dbf_format.h"

namespace quilmet::dbase {

using TemplateBytes = std::array<std::uint8_t, kTemplateSize>;
using HeaderBytes = std::array<std::uint8_t, kHeaderSize>;

// Version 0x03 (dBase III without memo), a fixed date, no records, header
// 4033 bytes, records 838 bytes, code page 437 marked, 125 descriptors, the
// header terminator and the end-of-file byte.
TemplateBytes BuildBlankTemplate();

// The length verdict: only a template of exactly 4034 bytes is used.
constexpr bool TemplateLengthIsRight(std::uint64_t size) { return size == kTemplateSize; }

// The header that USERLOG.DBF starts with, made from the template's first
// 4033 bytes: those bytes with the record count in bytes 4 to 7. The byte
// sum is taken over the template's bytes as stored (its own count included)
// and judged against the expected one.
struct HeaderCopy {
    HeaderBytes bytes;
    std::uint16_t byteSum;
    bool sumIsRight;
};
HeaderCopy CopyTemplateHeader(std::span<const std::uint8_t, kHeaderSize> templateHeader,
                              std::uint32_t recordCount);

// Marks the copy with the board's code page (CODE_PAGE): the language driver
// byte 29 of that page. Code page 0, or one without a driver byte, leaves the
// template's byte. The byte sum judged the template before this.
void MarkCodePage(HeaderBytes& header, std::uint16_t codePage);

}  // namespace quilmet::dbase
