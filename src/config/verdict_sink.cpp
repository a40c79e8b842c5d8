#include "config/verdict_sink.h"

#include "config/config_check.h"
#include "console/console.h"
#include "console/text_helpers.h"

namespace quilmet::config {

using console::IntToText;
using console::Text;

Text VerdictLine(VerdictForm form, std::string_view fileName, std::int32_t lineNumber,
                 std::string_view line, const LineVerdict& verdict) {
    Text text;
    if (form == VerdictForm::kWarnings) {
        text.Append("quilmet: ");
        text.Append(fileName);
        if (lineNumber != kWholeFile) {
            text.Append(" line ");
            text.Append(IntToText(lineNumber));
        }
        text.Append(": ");
    } else if (lineNumber == kWholeFile) {
        text.Append("  ");
        text.Append(fileName);
        text.Append(": ");
    } else {
        text.Append("  line ");
        text.Append(IntToText(lineNumber));
        text.Append(" \"");
        text.Append(ShownText(line));
        text.Append("\": ");
    }
    text.Append(VerdictText(verdict));
    // A long line keeps its end: one verdict, one line.
    if (text.Length() == text.Capacity()) text.length = static_cast<std::uint8_t>(text.Capacity() - 1);
    text.Append('\n');
    return text;
}

void NoteVerdict(VerdictSink& sink, std::string_view fileName, std::int32_t lineNumber,
                 std::string_view line, const LineVerdict& verdict) {
    if (!DeservesNote(verdict)) return;
    if (lineNumber != kWholeFile) ++sink.linesNoted;
    const Text text = VerdictLine(sink.form, fileName, lineNumber, line, verdict);
    if (sink.form == VerdictForm::kListing) {
        console::WriteStandardOutput(text);
    } else if (static_cast<std::size_t>(sink.noted) < sink.warnings.size()) {
        sink.warnings[static_cast<std::size_t>(sink.noted)] = text;
    }
    // Past 2^31 - 1 verdicts (a file of gigabytes) the count stays there.
    if (sink.noted < INT32_MAX) ++sink.noted;
}

void WriteWarnings(const VerdictSink& sink) {
    if (sink.form != VerdictForm::kWarnings) return;
    const auto noted = static_cast<std::size_t>(sink.noted);
    const std::size_t kept = noted < sink.warnings.size() ? noted : sink.warnings.size();
    for (std::size_t i = 0; i < kept; ++i) console::WriteStandardError(sink.warnings[i]);
    if (noted > kept) {
        Text more{"... and "};
        more.Append(IntToText(static_cast<std::int32_t>(noted - kept)));
        more.Append(" more lines; see quilmet --check\n");
        console::WriteStandardError(more);
    }
}

}  // namespace quilmet::config
