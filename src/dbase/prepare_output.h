// Creating USERLOG.DBF from the template, and finishing it.
#pragma once

#include "console/file_io.h"

namespace quilmet::run {
struct Run;
}

namespace quilmet::dbase {

struct OutputFile;

// Checks the template and writes the header copy with the user count.
void PrepareOutput(run::Run& run);
// Appends the end-of-file byte and sets the final record count.
void WriteEndMarker(run::Run& run);
// The output's part of the normal end: closes the table.
console::IoResult CloseOutput(OutputFile& output);

}  // namespace quilmet::dbase
