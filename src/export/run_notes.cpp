#include "export/run_notes.h"

#include <array>

#include "config/verdict_sink.h"
#include "console/console.h"
#include "console/file_io.h"
#include "console/text_helpers.h"
#include "convert/user_plausibility.h"
#include "export/run.h"
#include "export/screen_layout.h"
#include "export/user_base.h"

namespace quilmet::run {

namespace {

using console::Text;

// The class note once the user base was read to its end: only then are
// its counts the board's.
Text ClassNote(const Run& run) {
    if (!run.plausibility.readToEnd) return {};
    return ComposeClassNote(run.classes, run.userBase.name, ClassLevelsFile(run.userBase));
}

// The lines of the user base's notes a run writes.
std::uint64_t UserBaseNotes(const Run& run) {
    std::uint64_t notes = run.userBase.unreadDatabase.Empty() ? 0 : 1;
    if (!ClassNote(run).Empty()) ++notes;
    const convert::PlausibilityReport& report = run.plausibility;
    if (report.readToEnd && report.implausible != 0) {
        notes += convert::ComposeReport(report, run.userBase.name, false).count;
    }
    return notes;
}

// A note of its own line: "quilmet: " and the note; nothing for none.
void WriteNoteLine(Text note) {
    if (note.Empty()) return;
    console::WriteStandardError("quilmet: ");
    note.Append("\n");
    console::WriteStandardError(note);
}

// A rename replaces one name only: other hard links to the old table keep
// it, which a sysop who linked it elsewhere must learn.
Text LinksNote(const Run& run, bool tableInPlace) {
    Text note;
    const std::uint64_t links = run.output.replacement.links;
    if (!tableInPlace || links <= 1) return note;
    note.Append("quilmet: ");
    note.Append(run.names.outputFileName);
    note.Append(" had ");
    note.Append(console::DecimalText(links));
    note.Append(" links; the other names keep the previous table\n");
    return note;
}

// The user base's last part, as row 20 names it, its control bytes escaped.
Text ShownUserBase(std::string_view path) {
    Text shown;
    console::AppendEscaped(shown, console::FileNameOf(path));
    return shown;
}

}  // namespace

Text ComposeClassNote(const convert::ClassTally& tally, std::string_view userBase,
                      std::string_view levelsFile) {
    Text note;
    if (tally.usersOffClass == 0) return note;
    const convert::OffClassLevels levels = convert::FindOffClassLevels(tally);
    console::AppendEscaped(note, userBase);
    note.Append(": ");
    note.Append(console::DecimalText(tally.usersOffClass));
    note.Append(" of ");
    note.Append(console::DecimalText(tally.users));
    note.Append(tally.users == 1 ? " user has" : " users have");
    note.Append(" a level that is none of the class levels in force (");
    for (std::size_t i = 0; i < levels.shown; ++i) {
        if (i > 0) note.Append(", ");
        note.Append(console::DecimalText(levels.lowest[i]));
    }
    if (levels.distinct > levels.shown) {
        note.Append(" and ");
        note.Append(console::DecimalText(levels.distinct - levels.shown));
        note.Append(" more");
    }
    note.Append("); set PRIV_LEVELS to the board's class levels (");
    note.Append(levelsFile);
    note.Append(")");
    return note;
}

Text ComposeNotesSummary(std::span<const NoteCount> counts) {
    Text summary;
    std::uint64_t total = 0;
    for (const NoteCount& count : counts) {
        if (count.notes == 0) continue;
        summary.Append(total == 0 ? "quilmet: " : ", ");
        summary.Append(console::DecimalText(count.notes));
        if (total == 0) summary.Append(count.notes == 1 ? " note" : " notes");
        summary.Append(" on ");
        summary.Append(count.file);
        total += count.notes;
    }
    if (total == 0) return summary;
    const std::string_view pointer =
        total == 1 ? "; quilmet --check lists it" : "; quilmet --check lists them";
    if (summary.Length() + pointer.size() > kNotesSummaryWidth) {
        summary.Assign("quilmet: ");
        summary.Append(console::DecimalText(total));
        summary.Append(total == 1 ? " note" : " notes");
    }
    summary.Append(pointer);
    return summary;
}

void WriteNotes(const Run& run, bool tableInPlace, bool lineFollows) {
    if (run.check.on) return;
    const Text links = LinksNote(run, tableInPlace);
    if (!run.console.notesShowOnScreen) {
        config::WriteWarnings(run.verdicts);
        WriteNoteLine(UnreadDatabaseNote(run.userBase));
        WriteNoteLine(ClassNote(run));
        convert::WritePlausibilityWarnings(run.plausibility, run.userBase.name);
        console::WriteStandardError(links);
        return;
    }
    const Text userBase = ShownUserBase(run.userBase.name);
    const std::array<NoteCount, 3> counts{{
        {userBase, UserBaseNotes(run)},
        {run.names.configFileName, static_cast<std::uint64_t>(run.verdicts.noted)},
        {run.names.outputFileName, links.Empty() ? 0u : 1u},
    }};
    Text summary = ComposeNotesSummary(counts);
    if (summary.Empty()) return;
    // Written where the cursor waits, row 23; the line end takes it to row
    // 24, which a terminal of 23 rows (the text form's) does not have,
    // unless a failure's line goes there anyway.
    const int rows = run.console.terminalRows;
    if (rows == 0 || rows > layout::kCursorRow || lineFollows) summary.Append("\n");
    console::WriteStandardError(summary);
}

}  // namespace quilmet::run
