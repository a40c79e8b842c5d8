// The dBase output table USERLOG.DBF while a run writes it.
//
// The new table is written beside USERLOG.DBF, without a name where the
// platform allows it (under a temporary name elsewhere), and takes its place
// only at the normal end; every other way out removes it, so the previous
// table survives a failed run.
#pragma once

#include <array>
#include <cstdint>

#include "console/file_io.h"
#include "console/file_replacement.h"
#include "convert/dbf_record.h"
#include "dbase/dbf_format.h"

namespace quilmet::run {
struct Run;
}

namespace quilmet::dbase {

// The inputs that no file the run writes may take the place of, and the
// names of a database's side files, which a database's writers share: the
// -wal and -shm of WAL mode, the rollback journal of the other mode (a
// file there would be taken for a hot journal, and deleted by the next
// writer). Known by the handles the run holds (the configuration's, from
// while it was open), not by names looked up again, which a failing
// look-up would make miss.
struct InputGuard {
    std::array<console::FilePath, 3> sideNames;
    console::ProtectedInputs inputs;  // its names view the paths above and the run's
};
void GuardInputs(const run::Run& run, InputGuard& guard);

struct OutputTable {
    console::File file;
    console::Replacement replacement;
    std::uint16_t templateSum = 0;    // of the template's header, once it was read
    std::uint8_t languageDriver = 0;  // byte 29 of the header as written
    // The inputs as the table's preparation found them, while they were
    // open: the files written beside the table are guarded by the same.
    InputGuard guard;
};

// The number of records in a table of `length` bytes before its end mark.
constexpr std::uint32_t RecordsInTable(std::uint64_t length) {
    return static_cast<std::uint32_t>((length - kHeaderSize) / convert::kDbfRecordSize);
}

// Checks the template and writes the header copy with the user count; on
// return USERLOG.DBF is open behind its header.
void PrepareOutput(run::Run& run);
// PrepareOutput up to the creation of USERLOG.DBF, for a check: the same
// questions of the template and of the table's place, in the same order,
// and nothing written.
void CheckOutputPreparation(run::Run& run);
// For a check, after CheckOutputPreparation: the question that the run's
// writes answer, whether the file system has room for a table of
// `records` records.
void CheckRoomForTable(run::Run& run, std::uint64_t records);
// Appends the end-of-file byte and sets the final record count.
void WriteEndMarker(run::Run& run);

// The normal end of the table, the run's last file operation: to disk,
// closed, and in the old one's place.
console::IoResult CloseOutput(OutputTable& output);
// The same in two steps, for a run that puts other files in their places
// between them: the table to disk, named and closed; then in place.
console::IoResult FinishOutput(OutputTable& output);
console::IoResult PlaceOutput(OutputTable& output);
// Every other end: closed, and nothing written of it kept.
void DiscardOutput(OutputTable& output);

}  // namespace quilmet::dbase
