// What `quilmet --check` says of a configuration: why a line did not do
// what it says, and the settings in force. Texts only; nothing is applied.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "config/config_line.h"
#include "console/text.h"
#include "convert/userlog_entry.h"

namespace quilmet::config {

// True when a line did something else than it says, or nothing.
bool DeservesNote(const LineVerdict& verdict);
// Why, for a line that deserves a note: for example "blanks around the key
// "TIME_LIMIT ", so the line changes nothing".
console::Text VerdictText(const LineVerdict& verdict);
// The bytes of a line as plain ASCII: bytes outside 0x20 to 0x7E as \xNN,
// cut with "..." when long.
console::Text ShownText(std::string_view bytes);

// One key of the settings in force, in the form a line would set it.
struct Setting {
    console::BoundedText<12> key;
    console::BoundedText<72> value;  // PRIV_LEVELS's twelve levels fit
    bool isDefault;                  // the start-up value
};
inline constexpr std::size_t kSettingCount = 29;
// Every key: PRIV00 to PRIV11, PRIV_LEVELS, CFG_LFEED, CLS1 to CLS6, then the
// limits and switches, in the order of the configuration reference, then
// CODE_PAGE.
std::array<Setting, kSettingCount> SettingsInForce(const convert::UserlogEntry& entry,
                                                   const convert::PrivMap& privMap,
                                                   const convert::PrivLevels& privLevels);
// The levels as PRIV_LEVELS takes them: "0,10,20,...,65535".
console::BoundedText<72> PrivLevelsText(const convert::PrivLevels& levels);

}  // namespace quilmet::config
