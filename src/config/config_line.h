// One line of QUILMET.CFG: KEY=VALUE with an optional ";" comment.
//
// Kept apart from the file reading so that every key's effect can be shown
// on its own, without a run or a file.
#pragma once

#include <cstdint>
#include <string_view>

#include "convert/userlog_entry.h"

namespace quilmet::config {

inline constexpr std::size_t kKeyLength = 20;
inline constexpr std::size_t kValueLength = 40;

enum class LineOutcome : std::uint8_t {
    kDone,              // applied, or ignored (empty, comment, unknown key)
    kMissingEqualSign,  // the caller ends the run with the line number
};

// Applies one line's key to the entry or the privilege map. Nothing else is
// written: an index that addresses no entry of the map or no character of
// the class codes leaves everything as it was.
LineOutcome ApplyConfigLine(std::string_view line, convert::UserlogEntry& entry,
                            convert::PrivMap& privMap);

}  // namespace quilmet::config
