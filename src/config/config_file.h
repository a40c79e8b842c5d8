// The configuration file QUILMET.CFG.
#pragma once

namespace quilmet::run {
struct Run;
}

namespace quilmet::config {

// Reads and applies the whole configuration file; ends the run on failure.
void ReadConfiguration(run::Run& run);

}  // namespace quilmet::config
