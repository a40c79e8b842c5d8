#include "convert/conversion_steps.h"

#include "convert/class_tally.h"
#include "convert/dbf_record.h"
#include "convert/decode_user_record.h"
#include "convert/user_plausibility.h"
#include "export/abort_key.h"
#include "export/companion_files.h"
#include "export/fatal_error.h"
#include "export/run.h"
#include "export/run_sequence.h"

namespace quilmet::convert {

namespace {

// Lays out the current user's record and appends it to the output.
void AppendRecord(run::Run& run) {
    LayOutUserFields(run.entry, run.dbfRecord);
    run::CheckIo(run,
                 console::WriteBytes(run.output.file, run.dbfRecord.bytes.data(), kDbfRecordSize),
                 run.names.outputFileName);
}

}  // namespace

void DecodeUserRecord(run::Run& run) {
    run::CheckAbortKey(run);
    DecodeUserFields(run.userRecord, run.userBase.layout, run.privMap, run.privLevels, run.entry);
}

void NoteUserPlausibility(run::Run& run) {
    CountFindings(run.plausibility, FindImplausible(run.userRecord, run.userBase.layout),
                  run.userBase.readName);
    if (run.userBase.layout == UserLayout::kMaximus3 && !run.entry.skipUser) {
        CountClass(run.classes, UserWord(run.userRecord, kLevelOffset), run.privLevels);
    }
}

void WriteUserlogRecord(run::Run& run) {
    run::CheckAbortKey(run);
    // The fields that are the same for every user are laid out with the
    // first record and stay in the image; after it only the user's own
    // fields change.
    if (run.counters.recordsWritten == 0) LayOutRecord(run.entry, run.dbfRecord);
    AppendRecord(run);
    if (run.companions.on) run::WriteCompanionLines(run);
    ++run.counters.recordsWritten;
    run::ShowProgress(run);
}

}  // namespace quilmet::convert
