#include "dbase/prepare_output.h"

#include "dbase/output_file.h"
#include "export/run.h"

namespace quilmet::dbase {

void PrepareOutput(run::Run&) {}

void WriteEndMarker(run::Run&) {}

console::IoResult CloseOutput(OutputFile& output) {
    if (!console::IsOpen(output.file)) return console::kIoOk;
    return console::CloseFile(output.file);
}

}  // namespace quilmet::dbase
