// The order of the whole run, from start-up to exit, and the small steps
// that `--check` and the conversion steps share with it.
#pragma once

namespace quilmet::run {

struct Run;

void InitDefaults(Run& run);
void CheckInputFiles(Run& run);
void ShowProgress(Run& run);

// The whole export, from the defaults to the exit; it ends the program
// through `EndRun` (exit code 0) or a fatal stop, and never returns.
[[noreturn]] void RunExport(Run& run);

}  // namespace quilmet::run
