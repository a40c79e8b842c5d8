// The blank dBase III table that ships as UL_BLANK.DBF, built from the
// record layout table.
#pragma once

#include <array>
#include <cstdint>

#include "dbase/output_file.h"

namespace quilmet::dbase {

using TemplateBytes = std::array<std::uint8_t, kTemplateSize>;

// Version 0x03 (dBase III without memo), a fixed date, no records, header
// 4033 bytes, records 838 bytes, code page 437 marked, 125 descriptors, the
// header terminator and the end-of-file byte.
TemplateBytes BuildBlankTemplate();

// The 16-bit byte sum of the first 4033 bytes: what the template check expects.
std::uint16_t HeaderByteSum(const TemplateBytes& bytes);

}  // namespace quilmet::dbase
