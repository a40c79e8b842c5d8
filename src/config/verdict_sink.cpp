/*
 * Turns verdicts into text and sends them where the sink's form says. NoteVerdict drops those that
 * need no note, then prints the rest at once for a listing or stores them while the array has
 * room. WriteWarnings prints the stored ones, so it belongs after the last NoteVerdict; `noted`
 * keeps rising past the array and tells it how many were left out.
 */
#include "config/verdict_sink.h"

#include "config/config_check.h"
#include "console/console.h"
#include "console/text_helpers.h"

namespace quilmet::config {

using console::IntToText;
using console::Text;

VerdictLine ComposeVerdictLine(VerdictForm form, std::string_view fileName, std::int32_t lineNumber,
                               std::string_view line, const LineVerdict& verdict) {
    VerdictLine composed;
    Text& head = composed.head;
    // A warning names the file but does not quote the line; `line` is used only for a listing.
    if (form == VerdictForm::kWarnings) {
        head.Append("quilmet: ");
        head.Append(fileName);
        if (lineNumber != kWholeFile) {
            head.Append(" line ");
            head.Append(IntToText(lineNumber));
        }
        head.Append(": ");
    } else if (lineNumber == kWholeFile) {
        head.Append("  ");
        head.Append(fileName);
        head.Append(": ");
    } else {
        head.Append("  line ");
        head.Append(IntToText(lineNumber));
        head.Append(" \"");
        head.Append(ShownText(line));
        head.Append("\": ");
    }
    composed.reason = VerdictText(verdict);
    return composed;
}

namespace {

void Write(const VerdictLine& composed, void (*write)(std::string_view)) {
    write(composed.head);
    write(composed.reason);
    write("\n");
}

}  // namespace

void NoteVerdict(VerdictSink& sink, std::string_view fileName, std::int32_t lineNumber,
                 std::string_view line, const LineVerdict& verdict) {
    if (!DeservesNote(verdict)) return;
    // The verdict on the file as a whole raises `noted` but not this count.
    if (lineNumber != kWholeFile) ++sink.linesNoted;
    const VerdictLine composed = ComposeVerdictLine(sink.form, fileName, lineNumber, line, verdict);
    if (sink.form == VerdictForm::kListing) {
        Write(composed, console::WriteStandardOutput);
    } else if (static_cast<std::size_t>(sink.noted) < sink.warnings.size()) {
        // `noted` does not yet include this verdict, so it is the next free index: the twentieth
        // goes to 19, and the twenty-first is only counted.
        sink.warnings[static_cast<std::size_t>(sink.noted)] = composed;
    }
    // Past 2^31 - 1 verdicts (a file of gigabytes) the count stays there.
    if (sink.noted < INT32_MAX) ++sink.noted;
}

void WriteWarnings(const VerdictSink& sink) {
    if (sink.form != VerdictForm::kWarnings) return;
    const auto noted = static_cast<std::size_t>(sink.noted);
    // With 23 noted, 20 are written and the closing line says 3 more; with 20 or fewer there is no
    // closing line.
    const std::size_t kept = noted < sink.warnings.size() ? noted : sink.warnings.size();
    for (std::size_t i = 0; i < kept; ++i) Write(sink.warnings[i], console::WriteStandardError);
    if (noted > kept) {
        Text more{"... and "};
        more.Append(IntToText(static_cast<std::int32_t>(noted - kept)));
        more.Append(" more lines; see quilmet --check\n");
        console::WriteStandardError(more);
    }
}

}  // namespace quilmet::config
