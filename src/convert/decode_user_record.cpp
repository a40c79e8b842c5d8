#include "convert/decode_user_record.h"

#include "export/abort_key.h"
#include "export/run.h"

namespace quilmet::convert {

void DecodeUserRecord(run::Run& run) {
    run::CheckAbortKey(run);
    run.entry.skipUser = false;
}

}  // namespace quilmet::convert
