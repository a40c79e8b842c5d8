// The operator's way to stop a run: Esc or Ctrl-C, or a signal (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT).
#pragma once

namespace quilmet::run {

struct Run;

// One poll that never waits; ends the run when an abort was asked for.
void CheckAbortKey(Run& run);

}  // namespace quilmet::run
