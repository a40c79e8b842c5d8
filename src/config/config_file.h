// The configuration file QUILMET.CFG: required, read once, before the input
// files are checked.
#pragma once

namespace quilmet::run {
struct Run;
}

namespace quilmet::config {

// Reads and applies the whole configuration file into the run's entry and
// privilege map, counting lines in `configLine`; ends the run on failure.
void ReadConfiguration(run::Run& run);

}  // namespace quilmet::config
