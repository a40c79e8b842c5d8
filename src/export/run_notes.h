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
#include "convert/class_tally.h"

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

// "USER.BBS: 12 of 21 users have a level that is none of the class levels
// in force (1, 5, 23, 53, 103 and 6 more); set PRIV_LEVELS to the board's
// class levels (ACCESS.CTL)", the file `levelsFile` that holds them.
// Empty when every level is a class level.
console::Text ComposeClassNote(const convert::ClassTally& tally, std::string_view userBase,
                               std::string_view levelsFile);

// At the end of a run (not of a check): every note on standard error, or
// on the screen's terminal the summary, below the final screen.
// `tableInPlace`: the run put its new table in place; `lineFollows`: the
// line of a failure comes after the notes.
void WriteNotes(const Run& run, bool tableInPlace, bool lineFollows);

}  // namespace quilmet::run
