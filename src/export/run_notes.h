// The notes a run leaves after its final screen: the lines of QUILMET.CFG
// not applied as written, what looks wrong in the user base, a table whose
// other names keep the previous one. None changes the table or the exit
// code. On standard error each is a line of its own, which a nightly job
// keeps; on the terminal that shows the screen they would scroll it away,
// so there one line counts them and points to `quilmet --check`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/text.h"

namespace quilmet::run {

struct Run;

// The widest summary: it stands on row 23 and must not wrap onto row 24.
inline constexpr std::size_t kNotesSummaryWidth = 79;

struct NoteCount {
    std::string_view file;  // as the summary names it
    std::uint64_t notes = 0;
};

// "quilmet: 4 notes on USER.BBS, 1 on QUILMET.CFG; quilmet --check lists
// them", the files in the order given, those without notes left out; the
// total alone where the names would make it wider than kNotesSummaryWidth.
// Empty without notes.
console::Text ComposeNotesSummary(std::span<const NoteCount> counts);

// At the end of a run (not of a check): every note on standard error, or
// on the screen's terminal the summary, below the final screen.
// `tableInPlace`: the run put its new table in place.
void WriteNotes(const Run& run, bool tableInPlace);

}  // namespace quilmet::run
