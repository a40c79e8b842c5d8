/*
 * The count is raised before progress is shown, so the display already includes the current
 * record.
 */
#include "convert/write_userlog_record.h"

#include "export/abort_key.h"
#include "export/run.h"
#include "export/run_sequence.h"

namespace quilmet::convert {

void WriteUserlogRecord(run::Run& run) {
    run::CheckAbortKey(run);
    ++run.counters.recordsWritten;
    run::ShowProgress(run);
}

}  // namespace quilmet::convert
