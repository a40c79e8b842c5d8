#include "dbase/output_file.h"

namespace quilmet::dbase {

void DiscardOutput(OutputFile& output) { console::AbandonFile(output.file); }

}  // namespace quilmet::dbase
