// `quilmet --check`: the run's reading without its writing. The same steps
// read QUILMET.CFG, UL_BLANK.DBF and USER.BBS by the same rules, stop with
// the same messages and exit codes, and tell in plain text what a run would
// do; nothing is drawn and no file is written.
#pragma once

namespace quilmet::run {

struct Run;

// The whole check; ends the program through `EndRun` (exit code 0 when a run
// would succeed) or through the stop a run would come to.
[[noreturn]] void RunCheck(Run& run);

}  // namespace quilmet::run
