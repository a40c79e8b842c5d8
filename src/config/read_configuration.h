// Reading QUILMET.CFG: required, read once, before the input files are
// checked. The line splitting is line_reader.h, a line's effect config_line.h.
#pragma once

namespace quilmet::run {
struct Run;
}

namespace quilmet::config {

// Reads and applies the whole configuration file into the run's entry and
// privilege map, counting lines in `configLine`; ends the run on failure.
// Every line not applied as written, and a UTF-16 file, goes to the run's
// `verdicts`.
void ReadConfiguration(run::Run& run);

}  // namespace quilmet::config
