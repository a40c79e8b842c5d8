// The byte sum of the shipped template's first 4033 bytes.
#pragma once

#include <cstdint>

namespace quilmet::dbase {

inline constexpr std::uint16_t kExpectedTemplateSum = 14586;

}  // namespace quilmet::dbase
