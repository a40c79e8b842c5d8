/*
 * Ends the run through OperatorAbort, exit code 9, on Esc, Ctrl-C or a pending signal; other keys
 * are ignored.
 */
#include "export/abort_key.h"

#include "console/console.h"
#include "export/fatal_error.h"
#include "export/run.h"

namespace quilmet::run {

namespace {
constexpr int kCtrlC = 3;
}  // namespace

void CheckAbortKey(Run& run) {
    int key = console::ReadWaitingKey(run.console);
    if (key == kCtrlC || key == console::kEscapeKey || console::AbortSignalled()) {
        OperatorAbort(run);
    }
}

}  // namespace quilmet::run
