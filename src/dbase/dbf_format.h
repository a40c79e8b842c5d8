// The dBase III file format as the exporter uses it: the sizes and offsets
// of the blank template and of USERLOG.DBF, and the template's byte sum.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quilmet::dbase {

// The blank template: a 4033-byte header (32 bytes, 125 field descriptors of
// 32 bytes, the terminator) and the empty table's end-of-file byte.
inline constexpr std::size_t kTemplateSize = 4034;
inline constexpr std::size_t kHeaderSize = 4033;
inline constexpr std::size_t kDescriptorStart = 32;
inline constexpr std::size_t kDescriptorSize = 32;

// Offsets in the header.
inline constexpr std::size_t kRecordCountOffset = 4;    // unsigned 32-bit
inline constexpr std::size_t kHeaderLengthOffset = 8;   // unsigned 16-bit
inline constexpr std::size_t kRecordLengthOffset = 10;  // unsigned 16-bit
inline constexpr std::size_t kLanguageDriverOffset = 29;

inline constexpr std::uint8_t kHeaderTerminator = 0x0D;
inline constexpr std::uint8_t kEndOfFile = 0x1A;

// The 16-bit byte sum of the shipped template's header, which the template
// check demands.
inline constexpr std::uint16_t kExpectedTemplateSum = 14586;

// The 16-bit sum (wrapping) of the header's 4033 bytes as stored, its own
// record count included.
constexpr std::uint16_t HeaderByteSum(const std::uint8_t* header) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < kHeaderSize; ++i) sum = static_cast<std::uint16_t>(sum + header[i]);
    return sum;
}

}  // namespace quilmet::dbase
