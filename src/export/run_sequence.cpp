#include "export/run_sequence.h"

#include "config/config_file.h"
#include "console/console.h"
#include "console/screen.h"
#include "console/text_helpers.h"
#include "convert/decode_user_record.h"
#include "convert/userlog_entry.h"
#include "convert/write_userlog_record.h"
#include "dbase/prepare_output.h"
#include "export/fatal_error.h"
#include "export/run.h"

namespace quilmet::run {

using console::IntToText;
using console::Text;

namespace {

constexpr std::uint8_t kBlack = 0, kLightGreen = 10, kLightRed = 12, kYellow = 14, kWhite = 15;

void Write(Run& run, std::uint8_t column, std::uint8_t row, std::uint8_t fg,
           std::string_view text) {
    console::WriteAt(run.console.screen, column, row, fg, kBlack, text);
}

void Centre(Run& run, std::uint8_t row, std::string_view text) {
    console::WriteCentred(run.console.screen, row, kYellow, kBlack, text);
}

void ShowProgressLines(Run& run) {
    Text users{"There are "};
    users.Append(IntToText(run.counters.userCount));
    users.Append(" users in the Maximus userlog file");
    Write(run, 13, 12, kWhite, users);
    Write(run, 13, 15, kWhite, "Converting Maximus user data to xBase format....");
    Write(run, 13, 16, kWhite, "Currently converting record #");
    console::PresentScreen(run.console, true);
}

void ShowSummary(Run& run) {
    Text summary{"No Errors: a total of "};
    summary.Append(IntToText(run.counters.recordsWritten));
    summary.Append(" records were output");
    Write(run, 13, 20, kWhite, summary);
}

bool UserFileAtEnd(Run& run) {
    bool atEnd = true;
    if (console::IoResult result = console::AtEndOfFile(run.userFile, atEnd)) {
        RuntimeErrorStop(run, result);
    }
    return atEnd;
}

}  // namespace

void InitDefaults(Run& run) {
    run.names = FileNames{};
    run.counters = RunCounters{};
    run.privMap.fill(0);
    convert::SetEntryDefaults(run.entry);
    run.output.templateSum = 0;
    console::PlaceCursor(run.console.screen, 1, 23);
    console::CursorOff(run.console.screen);
}

void ShowBanner(Run& run) {
    console::Screen& screen = run.console.screen;
    console::ClearScreen(screen, kBlack);
    console::DrawFrame(screen, 1, 1, 80, 10, kWhite, kBlack, console::kFrameSingle);
    Centre(run, 3, "QUILMET Userlog Exporter, Version 1.10, 23/03/95");
    Centre(run, 4, "Free software for Maximus sysops");
    Centre(run, 6, "This program will export your Maximus userlog (USER.BBS) to a dBase");
    Centre(run, 7, "file (USERLOG.DBF).");
    console::DrawFrame(screen, 11, 11, 71, 17, kLightGreen, kBlack, console::kFrameSingle);
    Write(run, 13, 11, kLightGreen, "\xB6 Progress \xC7");
    console::DrawFrame(screen, 11, 18, 71, 22, kLightRed, kBlack, console::kFrameSingle);
    Write(run, 13, 18, kLightRed, "\xB6 Errors / Status \xC7");
    console::PresentScreen(run.console, true);
}

void CheckInputFiles(Run& run) {
    if (!console::FileExists(run.names.templateFileName)) {
        FatalError(run, kMissingFile, kExitMissingFile, run.names.templateFileName);
    }
    if (!console::FileExists(run.names.userFileName)) {
        FatalError(run, kMissingFile, kExitMissingFile, run.names.userFileName);
    }
}

void OpenUserFile(Run& run) {
    // Read and write access, as the DOS run time opens every record file.
    if (console::IoResult result = console::OpenFile(run.userFile, run.names.userFileName,
                                                     console::FileAccess::kReadWrite)) {
        ReportIoError(run, static_cast<std::uint8_t>(result), run.names.userFileName);
    }
}

void CountUsers(Run& run) {
    console::IoResult unchecked = console::kIoOk;
    std::int64_t size = console::FileSizeOf(run.names.userFileName, unchecked);
    if (unchecked != console::kIoOk) RuntimeErrorStop(run, unchecked);
    run.counters.userCount =
        static_cast<std::int32_t>(size / static_cast<std::int64_t>(convert::kUserRecordSize));
}

void ReadUserRecord(Run& run) {
    if (console::IoResult result = console::ReadBytes(run.userFile, run.userRecord.bytes.data(),
                                                      run.userRecord.bytes.size())) {
        ReportIoError(run, static_cast<std::uint8_t>(result), run.names.userFileName);
    }
}

void ShowProgress(Run& run) {
    Write(run, 43, 16, kWhite, console::LeftAlign(IntToText(run.counters.recordsWritten), 8, ' '));
    console::PresentScreen(run.console);
}

void CloseFiles(Run& run) {
    if (console::IoResult result = dbase::CloseOutput(run.output)) {
        ReportIoError(run, static_cast<std::uint8_t>(result), run.names.outputFileName);
    }
    if (console::IoResult result = console::CloseFile(run.userFile)) {
        ReportIoError(run, static_cast<std::uint8_t>(result), run.names.userFileName);
    }
}

int RunExport(Run& run) {
    InitDefaults(run);
    ShowBanner(run);
    config::ReadConfiguration(run);
    CheckInputFiles(run);
    OpenUserFile(run);
    CountUsers(run);
    dbase::PrepareOutput(run);
    ShowProgressLines(run);

    while (!UserFileAtEnd(run)) {
        ReadUserRecord(run);
        convert::DecodeUserRecord(run);
        if (!run.entry.skipUser) convert::WriteUserlogRecord(run);
    }

    dbase::WriteEndMarker(run);
    ShowSummary(run);
    CloseFiles(run);
    console::PlaceCursor(run.console.screen, 1, 23);
    console::CursorOn(run.console.screen);
    console::FinishConsole(run.console);
    return kExitNormal;
}

}  // namespace quilmet::run
