#include "convert/conversion_steps.h"

#include <cstring>

#include "convert/dbf_record.h"
#include "convert/decode_user_record.h"
#include "convert/user_plausibility.h"
#include "export/abort_key.h"
#include "export/fatal_error.h"
#include "export/run.h"
#include "export/run_sequence.h"

namespace quilmet::convert {

namespace {

// Lays out the current user's record at the output's current end and
// writes it.
void AppendRecord(run::Run& run) {
    console::File& output = run.output.file;
    console::WritePlace place;
    run::CheckIo(run, console::PlaceBytes(output, kDbfRecordSize, place), run.names.outputFileName);
    if (place.bytes == nullptr) {
        LayOutUserFields(run.entry, run.dbfRecord);
        run::CheckIo(run, console::WriteBytes(output, run.dbfRecord.bytes.data(), kDbfRecordSize),
                     run.names.outputFileName);
        return;
    }
    // Laid out where it is written. Once round the output's ring, a place
    // holds an earlier record with every field but the user's own already
    // there; until then those come from the image.
    char* record = reinterpret_cast<char*>(place.bytes);
    if (!HoldsEarlierRecord(output.position, place.holds, run.counters.recordsWritten)) {
        std::memcpy(record, run.dbfRecord.bytes.data(), kDbfRecordSize);
    }
    LayOutUserFields(run.entry, record);
    run::CheckIo(run, console::CommitBytes(output, kDbfRecordSize), run.names.outputFileName);
}

}  // namespace

void DecodeUserRecord(run::Run& run) {
    run::CheckAbortKey(run);
    DecodeUserFields(run.userRecord, run.userLayout, run.privMap, run.privLevels, run.entry);
}

void NoteUserPlausibility(run::Run& run) {
    CountFindings(run.plausibility, FindImplausible(run.userRecord, run.userLayout));
}

void WriteUserlogRecord(run::Run& run) {
    run::CheckAbortKey(run);
    // The fields that are the same for every user are laid out with the
    // first record and stay in the image; after it only the user's own
    // fields change.
    if (run.counters.recordsWritten == 0) LayOutRecord(run.entry, run.dbfRecord);
    AppendRecord(run);
    ++run.counters.recordsWritten;
    run::ShowProgress(run);
}

}  // namespace quilmet::convert
