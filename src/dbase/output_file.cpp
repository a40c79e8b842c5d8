/*
 * Ends a failed output by abandoning its pending replacement instead of committing it.
 */
#include "dbase/output_file.h"

namespace quilmet::dbase {

void DiscardOutput(OutputFile& output) { console::AbandonReplacement(output.file, output.replacement); }

}  // namespace quilmet::dbase
