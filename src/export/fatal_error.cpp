#include "export/fatal_error.h"

#include <cstdlib>

#include "console/console.h"
#include "console/screen.h"
#include "console/text_helpers.h"
#include "dbase/dbf_format.h"
#include "dbase/output_table.h"
#include "export/run.h"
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

IoErrorReport DescribeIoError(std::uint8_t code, std::string_view fullName) {
    const console::BoundedText<20> name{fullName};
    IoErrorReport report{kFileError, {}};
    auto named = [&](std::string_view before, std::string_view after = {}) {
        report.text.Append(before);
        report.text.Append(name);
        report.text.Append(after);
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
        case 101: report.text = "The disk seems to be full!!"; break;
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
            break;
    }
    return report;
}

void EndRun(Run& run, int exitCode, std::string_view standardError) {
    // Closed only when still open, and failures ignored: the way the run
    // ends is decided already.
    console::AbandonFile(run.templateFile);
    dbase::DiscardOutput(run.output);
    console::AbandonFile(run.userFile);
    console::AbandonFile(run.configFile);
    console::PlaceCursor(run.console.screen, layout::kCursorColumn, layout::kCursorRow);
    console::CursorOn(run.console.screen);
    console::FinishConsole(run.console);
    if (!standardError.empty()) console::WriteStandardError(standardError);
    std::exit(exitCode);
}

void FatalError(Run& run, ErrorKind kind, ExitCode exitCode, std::string_view text) {
    const FatalMessage message = ComposeFatalMessage(kind, text, run.counters.configLine);
    console::BoundedText<255> shown;
    if (kind != kOperatorAbort) shown.Append("<< ERROR >> ");
    shown.Append(message);
    // A nightly job that keeps only standard error learns why the run
    // failed; on the terminal that shows the screen the line would only
    // repeat row 20. A check writes the line the run would write.
    console::Text errorLine;
    if (!run.console.errorsShowOnScreen) {
        errorLine.Append("quilmet: ");
        errorLine.Append(message);
        errorLine.Append("\n");
    }
    if (run.check.on) {
        console::Text told{"A run would end with exit code "};
        told.Append(IntToText(exitCode));
        told.Append(": ");
        told.Append(shown);
        told.Append("\n");
        console::WriteStandardOutput(told);
        EndRun(run, exitCode, errorLine);
    }
    console::WriteAt(run.console.screen, layout::kTextColumn, layout::kStatusRow,
                     layout::kTextColour, layout::kBackground, shown);
    EndRun(run, exitCode, errorLine);
}

void OperatorAbort(Run& run) {
    FatalError(run, kOperatorAbort, kExitAbort, "Abort requested by user......");
}

void ReportIoError(Run& run, std::uint8_t code, std::string_view fileName) {
    if (console::AbortSignalled()) OperatorAbort(run);
    const IoErrorReport report = DescribeIoError(code, fileName);
    FatalError(run, report.kind, kExitFileError, report.text);
}

void RuntimeErrorStop(Run& run, console::IoResult code) {
    if (console::AbortSignalled()) OperatorAbort(run);
    // Unlike the DOS original, the files, the cursor and the terminal are
    // put in order here too.
    console::Text line{"Runtime error "};
    line.Append(IntToText(code));
    line.Append("\n");
    EndRun(run, code, line);
}

}  // namespace quilmet::run
