// The buffer of a path as the system spells it, NUL-terminated: room for
// the longest path Linux takes (PATH_MAX), which Windows' long paths reach
// too.
#pragma once

#include <array>

namespace quilmet::console {

using PathBuffer = std::array<char, 4096>;

}  // namespace quilmet::console
