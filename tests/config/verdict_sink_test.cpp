// How a verdict reads in a run's warnings and in a check's listing.
#include "config/verdict_sink.h"

#include <gtest/gtest.h>

#include <string>

namespace quilmet::config {
namespace {

// Sets just the outcome and key and leaves the rest of the verdict at its defaults. The key comes
// in as a view; the callers here pass literals, which last for the whole run.
LineVerdict Outcome(LineOutcome outcome, std::string_view key = {}) {
    LineVerdict verdict;
    verdict.outcome = outcome;
    verdict.key = key;
    return verdict;
}

TEST(VerdictLineTest, EachFormReadsAsDocumented) {
    // Both forms share the reason word for word; they differ in the head before it.
    const std::string unknown = "unknown key \"TIMELIMIT\", so the line changes nothing";
    const std::string utf16 =
        "the file is UTF-16 text, read here byte by byte; save it as plain text";
    const struct {
        VerdictForm form;
        // kWholeFile stands for no particular line and drops the line part of the head. 2147483647
        // is the largest value of this type, and its ten digits must appear uncut.
        std::int32_t lineNumber;
        std::string line;
        LineVerdict verdict;
        std::string written;
    } cases[] = {
        {VerdictForm::kWarnings, 7, "TIMELIMIT=30", Outcome(LineOutcome::kUnknownKey, "TIMELIMIT"),
         "quilmet: QUILMET.CFG line 7: " + unknown},
        {VerdictForm::kListing, 7, "TIMELIMIT=30", Outcome(LineOutcome::kUnknownKey, "TIMELIMIT"),
         "  line 7 \"TIMELIMIT=30\": " + unknown},
        {VerdictForm::kWarnings, 2147483647, "TIMELIMIT=30",
         Outcome(LineOutcome::kUnknownKey, "TIMELIMIT"),
         "quilmet: QUILMET.CFG line 2147483647: " + unknown},
        // The line's bytes are shown as ASCII in a listing only.
        {VerdictForm::kListing, 3, "TIMELIMIT\t=\x01",
         Outcome(LineOutcome::kUnknownKey, "TIMELIMIT"),
         "  line 3 \"TIMELIMIT\\x09=\\x01\": " + unknown},
        {VerdictForm::kWarnings, kWholeFile, "", Outcome(LineOutcome::kUtf16File),
         "quilmet: QUILMET.CFG: " + utf16},
        {VerdictForm::kListing, kWholeFile, "", Outcome(LineOutcome::kUtf16File),
         "  QUILMET.CFG: " + utf16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        const VerdictLine composed =
            ComposeVerdictLine(c.form, "QUILMET.CFG", c.lineNumber, c.line, c.verdict);
        // Head and reason are composed separately; both are turned into strings because two string
        // views can't be joined with +.
        EXPECT_EQ(std::string(composed.head.View()) + std::string(composed.reason.View()),
                  c.written);
    }
}

// A run keeps the first lines and counts them all; applied and skipped
// lines are not verdicts.
TEST(VerdictSinkTest, RunKeepsTheFirstLinesAndCountsThemAll) {
    VerdictSink sink;
    // Noted first, so it takes slot 0 of the warnings and line n falls into slot n as long as
    // there is room.
    NoteVerdict(sink, "QUILMET.CFG", kWholeFile, {}, Outcome(LineOutcome::kUtf16File));
    for (std::int32_t line = 1; line <= 30; ++line) {
        NoteVerdict(sink, "QUILMET.CFG", line, "X=1", Outcome(LineOutcome::kUnknownKey, "X"));
        NoteVerdict(sink, "QUILMET.CFG", line, "TIME_LIMIT=1", Outcome(LineOutcome::kApplied));
        NoteVerdict(sink, "QUILMET.CFG", line, "", Outcome(LineOutcome::kSkipped));
    }
    // Of the 91 calls, the one for the whole file and the 30 unknown keys count; the 60 applied or
    // skipped lines don't.
    EXPECT_EQ(sink.noted, 31);
    // One less than noted, because the verdict on the whole file belongs to no line.
    EXPECT_EQ(sink.linesNoted, 30);
    EXPECT_EQ(std::string(sink.warnings[0].head.View()), "quilmet: QUILMET.CFG: ");
    EXPECT_EQ(std::string(sink.warnings[19].head.View()), "quilmet: QUILMET.CFG line 19: ");
}

}  // namespace
}  // namespace quilmet::config
