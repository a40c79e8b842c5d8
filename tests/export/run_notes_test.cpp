// The one line that counts a run's notes on the terminal that shows the
// screen: it names each file with notes, in order, and never grows past
// row 23's 79 columns.
#include "export/run_notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quilmet::run::ComposeNotesSummary;
using quilmet::run::kNotesSummaryWidth;
using quilmet::run::NoteCount;

struct SummaryCase {
    const char* what;
    std::vector<NoteCount> counts;
    std::string summary;
};

TEST(NotesSummary, CountsTheNotesOfEachFileAndPointsToTheCheck) {
    const std::string longName(60, 'N');
    const std::vector<SummaryCase> cases = {
        {"no notes", {{"USER.BBS", 0}, {"QUILMET.CFG", 0}}, ""},
        {"one note",
         {{"USER.BBS", 0}, {"QUILMET.CFG", 1}},
         "quilmet: 1 note on QUILMET.CFG; quilmet --check lists it"},
        {"the user base first, then the configuration",
         {{"USER.BBS", 4}, {"QUILMET.CFG", 1}},
         "quilmet: 4 notes on USER.BBS, 1 on QUILMET.CFG; quilmet --check lists them"},
        {"a file without notes left out",
         {{"user.db", 2}, {"QUILMET.CFG", 0}, {"USERLOG.DBF", 1}},
         "quilmet: 2 notes on user.db, 1 on USERLOG.DBF; quilmet --check lists them"},
        {"one note on each of two files",
         {{"USER.BBS", 1}, {"QUILMET.CFG", 1}},
         "quilmet: 1 note on USER.BBS, 1 on QUILMET.CFG; quilmet --check lists them"},
        {"names too long for the row: the total alone",
         {{longName, 3}, {"QUILMET.CFG", 2147483647}},
         "quilmet: 2147483650 notes; quilmet --check lists them"},
        {"one note on a name too long for the row",
         {{longName, 1}},
         "quilmet: 1 note; quilmet --check lists it"},
    };
    for (const SummaryCase& c : cases) {
        const std::string summary{ComposeNotesSummary(c.counts).View()};
        EXPECT_EQ(summary, c.summary) << c.what;
        EXPECT_LE(summary.size(), kNotesSummaryWidth) << c.what;
    }
}

}  // namespace
