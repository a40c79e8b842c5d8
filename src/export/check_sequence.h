// `quilmet --check`: the run's reading without its writing. The same steps
// read QUILMET.CFG, UL_BLANK.DBF and USER.BBS by the same rules, stop with
// the same messages and exit codes, and tell in plain text what a run would
// do; nothing is drawn and no file is written.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/text.h"
#include "convert/user_record.h"

namespace quilmet::run {

struct Run;

// The check's line on the user file's layout: the record length and whose
// records they are, and why a length the first record states was not taken.
console::Text LayoutLine(std::string_view userFileName, convert::UserLayout layout,
                         std::uint8_t structLen);
// The check's line on the user file of `size` bytes: its whole records of
// `recordSize` bytes and a partial one, the users marked deleted and those to
// export. Counts of 64 bits: a user file of 2^31 records or more is told as
// it is.
console::Text UsersLine(std::string_view userFileName, std::uint64_t size, std::uint64_t recordSize,
                        std::uint64_t deleted, std::uint64_t exported);

// The whole check; ends the program through `EndRun` (exit code 0 when a run
// would succeed) or through the stop a run would come to.
[[noreturn]] void RunCheck(Run& run);

}  // namespace quilmet::run
