// Where the verdicts on QUILMET.CFG go: each line that was not applied as
// written, and a file saved as UTF-16. The configuration step notes them
// the same way whoever runs it; the sink's form decides who reads them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/config_line.h"
#include "console/text.h"

namespace quilmet::config {

enum class VerdictForm : std::uint8_t {
    // A run: the first kWarningsKept verdicts are kept for standard error,
    // written when the run ends (the screen may be on the terminal until then).
    kWarnings,
    // quilmet --check: every verdict at once on standard output.
    kListing,
};

inline constexpr std::size_t kWarningsKept = 20;

// A verdict as its form writes it: `head` + `reason` and a line end, e.g.
//   quilmet: QUILMET.CFG line 7: the value "45 " is not a number ...
// for a run, and
//   line 7 "TIME_LIMIT=45 ; minutes": the value "45 " is not a number ...
// (indented by two) for a check. Two texts, so that neither cuts the other.
struct VerdictLine {
    console::Text head;
    console::Text reason;
};

struct VerdictSink {
    VerdictForm form = VerdictForm::kWarnings;
    std::int32_t linesNoted = 0;  // configuration lines not applied as written
    std::int32_t noted = 0;       // every verdict, the file's own included
    std::array<VerdictLine, kWarningsKept> warnings{};  // kWarnings: the first ones
};

// Line number 0 stands for the file as a whole.
inline constexpr std::int32_t kWholeFile = 0;

VerdictLine ComposeVerdictLine(VerdictForm form, std::string_view fileName, std::int32_t lineNumber,
                               std::string_view line, const LineVerdict& verdict);

// Notes a verdict that deserves a note (`DeservesNote`); others pass.
void NoteVerdict(VerdictSink& sink, std::string_view fileName, std::int32_t lineNumber,
                 std::string_view line, const LineVerdict& verdict);

// A run's sink at the end: the kept lines on standard error and, past them,
// "... and N more lines; see quilmet --check". Nothing for a check.
void WriteWarnings(const VerdictSink& sink);

}  // namespace quilmet::config
