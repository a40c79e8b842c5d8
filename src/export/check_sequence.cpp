#include "export/check_sequence.h"

#include "config/config_check.h"
#include "config/read_configuration.h"
#include "console/console.h"
#include "console/text_helpers.h"
#include "convert/conversion_steps.h"
#include "dbase/code_pages.h"
#include "dbase/dbf_format.h"
#include "dbase/output_table.h"
#include "export/fatal_error.h"
#include "export/run.h"
#include "export/run_notes.h"
#include "export/run_sequence.h"
#include "export/user_base.h"

namespace quilmet::run {

namespace {

using console::IntToText;
using console::Text;

// The column where "(default)" marks a setting left as it starts.
constexpr std::size_t kDefaultMarkColumn = 20;

void Say(std::string_view text) { console::WriteStandardOutput(text); }
// Standard output as a line to escape a name into.
struct SaidLine {
    void Append(std::string_view text) { Say(text); }
};

void SayConfiguration(Run& run) {
    Text summary{"  "};
    summary.Append(IntToText(run.counters.configLine - 1));
    summary.Append(" lines read, ");
    if (run.verdicts.linesNoted == 0) {
        summary.Append("all applied as written\n");
    } else {
        summary.Append(IntToText(run.verdicts.linesNoted));
        summary.Append(" not applied as written\n");
    }
    Say(summary);
    Say("Settings in force\n");
    for (const config::Setting& setting :
         config::SettingsInForce(run.entry, run.privMap, run.privLevels)) {
        Text line{"  "};
        line.Append(setting.key);
        line.Append("=");
        line.Append(setting.value);
        if (setting.isDefault) {
            // One blank at least, for a setting longer than the column.
            const std::size_t blanks =
                line.Length() < kDefaultMarkColumn ? kDefaultMarkColumn - line.Length() : 1;
            line.Append(console::LeftAlign("", static_cast<std::uint8_t>(blanks), ' '));
            line.Append("(default)");
        }
        line.Append("\n");
        Say(line);
    }
    // The user base, as USER_FILE names it (a path, kept whole), or as
    // the run finds it without the key.
    if (run.userBase.configured.Empty()) {
        Say("  USER_FILE=USER.BBS (default; user.db where there is no USER.BBS)\n");
    } else {
        Say("  USER_FILE=");
        SaidLine said;
        console::AppendEscaped(said, run.userBase.configured);
        Say("\n");
    }
}

// The companions' settings, set or not, as every other setting is shown:
// each path and where it came from.
void SayCompanions(Run& run) {
    const Companions& companions = run.companions;
    Say("Files beside the table\n");
    for (const CompanionFile& companion : companions.files) {
        const bool csv = companion.form == convert::CompanionForm::kCsv;
        Text line{csv ? "  CSV_FILE=" : "  JSON_FILE="};
        console::AppendEscaped(line, companion.name);
        if (companion.name.Empty()) {
            line.Append(csv ? "  (default: no CSV written)" : "  (default: no JSON Lines written)");
        } else {
            line.Append(companion.fromCommandLine ? (csv ? "  (from --csv)" : "  (from --json)")
                                                  : "  (from QUILMET.CFG)");
        }
        line.Append("\n");
        Say(line);
    }
    Text passwords{"  EXPORT_PASSWORDS="};
    passwords.Append(companions.withPasswords ? "Y" : "N");
    passwords.Append(companions.optionPasswords ? "  (from --with-passwords)"
                     : companions.withPasswords ? "  (from QUILMET.CFG)"
                                                : "  (default: PASSWORD left out)");
    passwords.Append("\n");
    Say(passwords);
}

// Tests nothing itself: the size is the constant and "as expected" is fixed text, so it may be
// called only after CheckOutputPreparation has returned.
void SayTemplate(Run& run) {
    Text line{run.names.templateFileName};
    line.Append(": ");
    line.Append(console::DecimalText(dbase::kTemplateSize));
    line.Append(" bytes, byte sum ");
    line.Append(IntToText(run.output.templateSum));
    line.Append(", as expected\n");
    Say(line);

    // The page in force: CODE_PAGE's, or the one the template is marked with.
    constexpr char kHexDigits[] = "0123456789ABCDEF";
    const std::uint8_t driver = run.output.languageDriver;
    Text page{"Code page of the table: "};
    const std::uint16_t codePage = dbase::CodePageOf(driver);
    page.Append(codePage == 0 ? Text{"unknown"} : IntToText(codePage));
    page.Append(" (language driver byte 0x");
    // High four bits first, then the low four: 0x1B gives "1" and "B".
    page.Append(kHexDigits[driver >> 4]);
    page.Append(kHexDigits[driver & 0x0F]);
    page.Append(run.entry.codePage == 0 ? ", as in the template)\n" : ", from CODE_PAGE)\n");
    Say(page);
}

// A table with other hard links: a run's note, which a check lists too.
void SayTableLinks(Run& run) {
    const std::uint64_t links = run.output.replacement.links;
    if (links <= 1) return;
    Text line{run.names.outputFileName};
    line.Append(" has ");
    line.Append(console::DecimalText(links));
    line.Append(" links; a run's table takes the place of this name only\n");
    Say(line);
}

// A Maximus 3 user base's users to export by class, each class with its
// PRIVnn and its levels; then the levels that are no class level.
void SayClasses(Run& run) {
    if (run.userBase.layout != convert::UserLayout::kMaximus3) return;
    Say("Users to export by class:\n");
    const convert::PrivLevels& levels = run.privLevels;
    for (std::size_t i = 0; i < convert::kClassCount; ++i) {
        Text line{"  PRIV"};
        line.Append(i < 10 ? "0" : "");
        line.Append(IntToText(static_cast<std::int32_t>(i)));
        // The first class is the floor: a level below its own is in it too.
        const std::uint16_t first = i == 0 ? std::uint16_t{0} : levels[i];
        const std::uint16_t last = i + 1 < levels.size()
                                       ? static_cast<std::uint16_t>(levels[i + 1] - 1)
                                       : std::uint16_t{65535};
        line.Append(last == first ? ", level " : ", levels ");
        line.Append(IntToText(first));
        if (last != first) {
            line.Append(" to ");
            line.Append(IntToText(last));
        }
        line.Append(": ");
        line.Append(console::DecimalText(run.classes.inClass[i]));
        line.Append("\n");
        Say(line);
    }
    Text note = ComposeClassNote(run.classes, run.userBase.name, ClassLevelsFile(run.userBase));
    if (note.Empty()) return;
    note.Append("\n");
    Say(note);
}

// What looks wrong with the records, indented under the users line; the
// line on the whole file stands alone.
void SayPlausibility(Run& run) {
    const convert::ReportLines report =
        convert::ComposeReport(run.plausibility, run.userBase.name, true);
    for (std::size_t i = 0; i < report.count; ++i) {
        Text line{report.lines[i].verdict ? "" : "  "};
        line.Append(report.lines[i].text);
        line.Append("\n");
        Say(line);
    }
}

[[noreturn]] void SayRunEnd(Run& run, std::uint64_t exported) {
    EndNote result;
    result.Append("A run would write ");
    result.Append(console::DecimalText(exported));
    result.Append(" records to ");
    result.Append(run.names.outputFileName);
    for (const CompanionFile& companion : run.companions.files) {
        if (companion.name.Empty()) continue;
        result.Append(companion.form == convert::CompanionForm::kCsv ? ", as CSV to "
                                                                     : ", as JSON Lines to ");
        console::AppendEscaped(result, companion.name);
        result.Append(" (");
        result.Append(console::DecimalText(companion.bytes));
        result.Append(" bytes)");
    }
    result.Append(" and end with exit code 0.\n");
    Say(result.View());
    EndRun(run, kExitNormal);
}

}  // namespace

Text LayoutLine(std::string_view userFileName, convert::UserLayout layout, std::uint8_t structLen) {
    Text line;
    console::AppendEscaped(line, userFileName);
    line.Append(": ");
    line.Append(console::DecimalText(convert::RecordSizeOf(layout)));
    line.Append(layout == convert::UserLayout::kMaximus3 ? "-byte records of Maximus 3"
                                                         : "-byte records of Maximus 2");
    // Why a record length that the first record states is not taken.
    const std::uint64_t stated = std::uint64_t{structLen} * 20;
    if (layout == convert::UserLayout::kMaximus2 && stated > convert::kUserRecordSize) {
        line.Append(" (the first record's struct_len ");
        line.Append(IntToText(structLen));
        line.Append(" gives ");
        line.Append(console::DecimalText(stated));
        line.Append(stated == convert::kMaximus3RecordSize
                        ? " bytes, but the file is no whole number of such records)"
                        : " bytes, a length no Maximus writes)");
    }
    line.Append("\n");
    return line;
}

Text UsersLine(std::string_view userFileName, std::uint64_t size, std::uint64_t recordSize,
               std::uint64_t deleted, std::uint64_t exported) {
    Text line;
    console::AppendEscaped(line, userFileName);
    line.Append(": ");
    line.Append(console::DecimalText(size));
    line.Append(" bytes, ");
    line.Append(console::DecimalText(size / recordSize));
    line.Append(" whole records");
    if (const std::uint64_t rest = size % recordSize; rest != 0) {
        line.Append(" and a partial one of ");
        line.Append(console::DecimalText(rest));
        line.Append(" bytes");
    }
    line.Append(": ");
    line.Append(console::DecimalText(deleted));
    line.Append(" marked deleted, ");
    line.Append(console::DecimalText(exported));
    line.Append(" to export\n");
    return line;
}

void RunCheck(Run& run) {
    InitDefaults(run);
    Say("Checking what a run here would read; nothing is written.\n");
    // Where "here" is: the directory that the names resolve in.
    console::DirectoryName directory;
    if (console::WorkingDirectory(directory)) {
        Say("Directory ");
        SaidLine said;
        console::AppendEscaped(said, directory.View());
        Say("\n");
    }
    Text configName{run.names.configFileName};
    configName.Append("\n");
    Say(configName);
    config::ReadConfiguration(run);
    SettleCompanions(run);
    SayConfiguration(run);
    SayCompanions(run);

    CheckInputFiles(run);
    // The user base by the name it has here, as a run reads it whatever its
    // letter case: user.bbs copied from a DOS disk is told as user.bbs.
    if (run.userBase.configured.Empty())
        run.userBase.name = console::ResolveName(run.userBase.name);
    OpenUserFile(run);
    CountUsers(run);
    dbase::CheckOutputPreparation(run);
    PrepareCompanions(run, true);
    SayTemplate(run);
    SayTableLinks(run);

    // The users as a run reads them, but for a partial record at the end.
    std::uint64_t deleted = 0, exported = 0;
    for (std::uint64_t user = 0; user < run.userBase.users; ++user) {
        ReadUserRecord(run);
        convert::DecodeUserRecord(run);
        convert::NoteUserPlausibility(run);
        ++(run.entry.skipUser ? deleted : exported);
        if (run.companions.on && !run.entry.skipUser) CountCompanionLines(run);
    }
    FinishUserBase(run);
    const UserBaseLines said = DescribeUserBase(run.userBase, deleted, exported);
    for (std::size_t i = 0; i < said.count; ++i) Say(said.lines[i]);
    if (Text note = UnreadDatabaseNote(run.userBase); !note.Empty()) {
        note.Append("\n");
        Say(note);
    }
    SayClasses(run);
    SayPlausibility(run);
    // The run's writes would find the disk full before its end.
    dbase::CheckRoomForTable(run, exported);
    CheckRoomForCompanions(run, exported);
    // A partial record at the end: the run would stop at it, as it does here.
    if (!UserBaseAtEnd(run)) ReadUserRecord(run);
    SayRunEnd(run, exported);
}

}  // namespace quilmet::run
