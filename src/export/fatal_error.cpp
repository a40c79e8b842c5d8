#include "export/fatal_error.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "console/console.h"
#include "console/file_io.h"
#include "console/screen.h"
#include "console/text.h"
#include "console/text_helpers.h"
#include "dbase/dbf_format.h"
#include "dbase/output_table.h"
#include "export/run.h"
#include "export/run_notes.h"
#include "export/screen_layout.h"

namespace quilmet::run {

using console::IntToText;

FatalMessage ComposeFatalMessage(std::uint8_t kind, std::string_view fullText,
                                 std::int32_t configLine) {
    const console::BoundedText<60> text{fullText};
    FatalMessage message;
    switch (kind) {
        case kMissingFile:
            message.Append("Unable to find file \"");
            message.Append(text);
            message.Append("\"");
            break;
        case kTemplateLength:
            message.Append("UL_BLANK.DBF is incorrect length, should be ");
            message.Append(console::DecimalText(dbase::kTemplateSize));
            message.Append(", but is ");
            message.Append(text);
            break;
        case kTemplateSum:
            message.Append("UL_BLANK.DBF checksum is invalid, should be ");
            message.Append(IntToText(dbase::kExpectedTemplateSum));
            message.Append(", but is ");
            message.Append(text);
            break;
        case kConfigLine:
            message.Append("Config file error at line ");
            message.Append(IntToText(configLine));
            message.Append(", ");
            message.Append(text);
            break;
        case kFileState:
            message.Append("Program Error: ");
            message.Append(text);
            break;
        case kFileError:
        case kOperatorAbort: message.Append(text); break;
        default: message.Append("...don't know what though!!!"); break;
    }
    return message;
}

std::string_view ShownFileName(std::string_view path) {
    return path.size() > kShownNameLength ? console::FileNameOf(path) : path;
}

IoErrorReport DescribeIoError(std::uint8_t code, std::string_view fullName) {
    const console::BoundedText<kShownNameLength> name{fullName};
    IoErrorReport report{kFileError, {}};
    auto named = [&](std::string_view before, std::string_view after = {}) {
        report.text.Append(before);
        report.text.Append(name);
        report.text.Append(after);
        report.namesFile = true;
    };
    switch (code) {
        case 0: named("error zero "); break;
        case 2: named("File: ", " not found"); break;
        case 3: named("Path not found: "); break;
        case 4: report.text = "Too many files open"; break;
        case 5: named("File access denied: "); break;
        case 6: report.text = "File handle error"; break;
        case 12: report.text = "Invalid file access code"; break;
        case 15: named("Invalid drive number: "); break;
        case 16: named("Can't remove current directory: "); break;
        case 17: report.text = "Can't rename across drives"; break;
        case 100: report = {kFileState, "Tried to read beyond eof"}; break;
        case 101:
            // Row 20 as it stands; the error line says which disk.
            report.text = "The disk seems to be full!!";
            report.namesFile = true;
            break;
        case 102: report = {kFileState, "File not assigned"}; break;
        case 103: report = {kFileState, "File not open"}; break;
        case 104: report = {kFileState, "File not open for input"}; break;
        case 105: report = {kFileState, "File not open for output"}; break;
        case 106: named("Invalid numeric format in input file "); break;
        default:
            report.text.Append("unknown I/O error (");
            report.text.Append(IntToText(code));
            report.text.Append(") filename: ");
            report.text.Append(name);
            report.namesFile = true;
            break;
    }
    return report;
}

void EndRun(Run& run, int exitCode, std::string_view standardError) {
    console::BeginWayOut();
    // Closed only when still open, and failures ignored: the way the run
    // ends is decided already.
    console::AbandonFile(run.templateFile);
    dbase::DiscardOutput(run.output);
    DiscardCompanions(run);
    AbandonUserBase(run);
    console::AbandonFile(run.configFile);
    console::PlaceCursor(run.console.screen, layout::kCursorColumn, layout::kCursorRow);
    console::CursorOn(run.console.screen);
    console::FinishConsole(run.console, layout::kStatusRow);
    // The notes, then why the run failed, if it did: a nightly job's mail
    // ends with the cause.
    WriteNotes(run, exitCode == kExitNormal, !standardError.empty());
    if (!standardError.empty()) console::WriteStandardError(standardError);
    std::exit(exitCode);
}

namespace {

// "quilmet: " + message, and for a message that names a file " (in DIR)",
// the directory where the run looked for it, and the line end.
using StandardErrorLine = console::LineBuffer<4 * console::DirectoryName{}.chars.size() + 300>;

// `whole`, the message with kUserBaseMark, with the user base's whole path
// in its place.
template <typename Line>
void AppendWhole(Line& line, std::string_view whole, std::string_view path) {
    for (std::size_t at = whole.find(kUserBaseMark); at != std::string_view::npos;
         at = whole.find(kUserBaseMark)) {
        console::AppendEscaped(line, whole.substr(0, at));
        console::AppendEscaped(line, path);
        whole.remove_prefix(at + kUserBaseMark.size());
    }
    console::AppendEscaped(line, whole);
}

// `whole`: empty, or the message composed with kUserBaseMark, for standard
// error and --check, the mark standing for `named` (the user base's path
// when empty).
[[noreturn]] void Fail(Run& run, ErrorKind kind, ExitCode exitCode, std::string_view text,
                       bool namesFile, std::string_view whole = {}, std::string_view named = {}) {
    console::BeginWayOut();
    const FatalMessage message = ComposeFatalMessage(kind, text, run.counters.configLine);
    console::BoundedText<255> shown;
    if (kind != kOperatorAbort) shown.Append("<< ERROR >> ");
    shown.Append(message);
    const std::string_view path = named.empty() ? run.userBase.name.View() : named;
    // A nightly job that keeps only standard error learns why the run
    // failed; on the terminal that shows the screen the line would only
    // repeat row 20. A check writes the line the run would write. A cron
    // line without "cd" runs elsewhere than the sysop thinks, so a line that
    // names a file says where: for the user base, which USER_FILE may put
    // anywhere, its own directory. Row 20 stays as it is.
    StandardErrorLine errorLine;
    if (!run.console.errorsShowOnScreen) {
        errorLine.Append("quilmet: ");
        // The message may name a file of USER_FILE's path.
        if (whole.empty()) {
            console::AppendEscaped(errorLine, message);
        } else {
            AppendWhole(errorLine, whole, path);
        }
        console::DirectoryName directory;
        if (namesFile && (whole.empty() ? console::WorkingDirectory(directory)
                                        : console::DirectoryOfFile(path, directory))) {
            errorLine.Append(" (in ");
            console::AppendEscaped(errorLine, directory.View());
            errorLine.Append(")");
        }
        errorLine.Append("\n");
    }
    if (run.check.on) {
        StandardErrorLine told;
        told.Append("A run would end with exit code ");
        told.Append(IntToText(exitCode));
        told.Append(": ");
        if (whole.empty()) {
            console::AppendEscaped(told, shown);
        } else {
            told.Append("<< ERROR >> ");
            AppendWhole(told, whole, path);
        }
        told.Append("\n");
        console::WriteStandardOutput(told.View());
        EndRun(run, exitCode, errorLine.View());
    }
    console::WriteAt(run.console.screen, layout::kTextColumn, layout::kStatusRow,
                     layout::kTextColour, layout::kBackground, shown);
    EndRun(run, exitCode, errorLine.View());
}

}  // namespace

void FatalError(Run& run, ErrorKind kind, ExitCode exitCode, std::string_view text) {
    Fail(run, kind, exitCode, text, KindNamesFile(kind));
}

void OperatorAbort(Run& run) {
    FatalError(run, kOperatorAbort, kExitAbort, "Abort requested by user......");
}

void UserBaseError(Run& run, std::string_view screen, std::string_view whole) {
    Fail(run, kFileError, kExitFileError, screen, true, whole);
}

void ReportIoError(Run& run, std::uint8_t code, std::string_view fileName) {
    if (code == console::kIoStopped) OperatorAbort(run);
    if (fileName == run.userBase.name.View()) {
        const IoErrorReport report = DescribeIoError(code, ShownFileName(fileName));
        if (report.kind == kFileError && report.namesFile) {
            UserBaseError(run, report.text, DescribeIoError(code, kUserBaseMark).text);
        }
    }
    const IoErrorReport report = DescribeIoError(code, fileName);
    Fail(run, report.kind, kExitFileError, report.text, report.namesFile);
}

void WrittenFileError(Run& run, std::uint8_t code, std::string_view path) {
    if (code == console::kIoStopped) OperatorAbort(run);
    IoErrorReport report = DescribeIoError(code, ShownFileName(path));
    if (report.kind != kFileError || !report.namesFile) {
        Fail(run, report.kind, kExitFileError, report.text, report.namesFile);
    }
    IoErrorReport whole = DescribeIoError(code, kUserBaseMark);
    // Which of the files filled the disk: it may not be the table's.
    if (code == console::kIoDiskFull) {
        report.text.Append(" (");
        report.text.Append(console::BoundedText<kShownNameLength>{ShownFileName(path)});
        report.text.Append(")");
        whole.text.Append(" (");
        whole.text.Append(kUserBaseMark);
        whole.text.Append(")");
    }
    Fail(run, kFileError, kExitFileError, report.text, true, whole.text, path);
}

void RuntimeErrorStop(Run& run, console::IoResult code) {
    if (code == console::kIoStopped) OperatorAbort(run);
    // Unlike the DOS original, the files, the cursor and the terminal are
    // put in order here too.
    console::Text line{"Runtime error "};
    line.Append(IntToText(code));
    line.Append("\n");
    EndRun(run, code, line);
}

}  // namespace quilmet::run
