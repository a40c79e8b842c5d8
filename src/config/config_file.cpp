#include "config/config_file.h"

#include "export/abort_key.h"
#include "export/run.h"

namespace quilmet::config {

void ReadConfiguration(run::Run& run) { run::CheckAbortKey(run); }

}  // namespace quilmet::config
