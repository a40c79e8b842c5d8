#include "export/run_sequence.h"

#include <algorithm>
#include <array>

#include "config/read_configuration.h"
#include "console/console.h"
#include "console/screen.h"
#include "console/text_helpers.h"
#include "convert/conversion_steps.h"
#include "convert/userlog_entry.h"
#include "dbase/output_table.h"
#include "export/fatal_error.h"
#include "export/run.h"
#include "export/screen_layout.h"
#include "export/user_base.h"

namespace quilmet::run {

using console::IntToText;
using console::Text;

namespace {

void Write(Run& run, std::uint8_t column, std::uint8_t row, console::Colour fg,
           std::string_view text) {
    console::WriteAt(run.console.screen, column, row, fg, layout::kBackground, text);
}

void Centre(Run& run, std::uint8_t row, std::string_view text) {
    console::WriteCentred(run.console.screen, row, layout::kBannerTextColour, layout::kBackground,
                          text);
}

void Frame(Run& run, const layout::Box& box, console::Colour colour) {
    console::DrawFrame(run.console.screen, box.left, box.top, box.right, box.bottom, colour,
                       layout::kBackground, console::kFrameSingle);
}

void ShowProgressLines(Run& run) {
    Text users{"There are "};
    users.Append(IntToText(run.counters.userCount));
    users.Append(" users in the Maximus userlog file");
    Write(run, layout::kTextColumn, layout::kUsersRow, layout::kTextColour, users);
    Write(run, layout::kTextColumn, layout::kNoticeRow, layout::kTextColour,
          "Converting Maximus user data to xBase format....");
    Write(run, layout::kTextColumn, layout::kProgressRow, layout::kTextColour,
          "Currently converting record #");
    console::PresentScreen(run.console, true);
}

void ShowSummary(Run& run) {
    Text summary{"No Errors: a total of "};
    summary.Append(IntToText(run.counters.recordsWritten));
    summary.Append(" records were output");
    Write(run, layout::kTextColumn, layout::kStatusRow, layout::kTextColour, summary);
}

}  // namespace

void InitDefaults(Run& run) {
    run.names = FileNames{};
    run.counters = RunCounters{};
    run.privMap.fill(0);
    run.privLevels = convert::kDefaultPrivLevels;
    run.plausibility = convert::PlausibilityReport{};
    run.classes = convert::ClassTally{};
    convert::SetEntryDefaults(run.entry);
    run.output.templateSum = 0;
    run.configIdentity = {};
    SetUserBaseDefaults(run.userBase);
    run.companions.keys = config::CompanionKeys{};
    console::PlaceCursor(run.console.screen, layout::kCursorColumn, layout::kCursorRow);
    console::CursorOff(run.console.screen);
}

namespace {

void ShowBanner(Run& run) {
    console::ClearScreen(run.console.screen, layout::kBackground);
    Frame(run, layout::kBanner, layout::kBannerColour);
    Centre(run, layout::kTitleRow,
           "QUILMET Userlog Exporter, Version " QUILMET_VERSION ", 23/03/95");
    Centre(run, layout::kCreditsRow, "Free software for Maximus sysops");
    Centre(run, layout::kPurposeRow,
           "This program will export your Maximus userlog (USER.BBS) to a dBase");
    Centre(run, layout::kPurposeRow2, "file (USERLOG.DBF).");
    Frame(run, layout::kProgressWindow, layout::kProgressColour);
    Write(run, layout::kTextColumn, static_cast<std::uint8_t>(layout::kProgressWindow.top),
          layout::kProgressColour, "\xB6 Progress \xC7");
    Frame(run, layout::kStatusWindow, layout::kStatusColour);
    Write(run, layout::kTextColumn, static_cast<std::uint8_t>(layout::kStatusWindow.top),
          layout::kStatusColour, "\xB6 Errors / Status \xC7");
    console::PresentScreen(run.console, true);
}

}  // namespace

void CheckInputFiles(Run& run) {
    if (!console::FileExists(run.names.templateFileName)) {
        FatalError(run, kMissingFile, kExitMissingFile, run.names.templateFileName);
    }
    ChooseUserFile(run);
    if (!console::FileExists(run.userBase.name)) {
        FatalError(run, kMissingFile, kExitMissingFile, run.userBase.name);
    }
}

void ShowProgress(Run& run) {
    // LeftAlign(IntToText(count), 8, blank), made without a Text: it is
    // written for every record.
    std::array<char, console::kLongestDecimal> digits;
    char* const end = digits.data() + digits.size();
    const char* start = console::DecimalBefore(end, run.counters.recordsWritten);
    std::array<char, layout::kCountWidth> count;
    count.fill(' ');
    std::copy(start, end - start > layout::kCountWidth ? start + layout::kCountWidth : end,
              count.begin());
    Write(run, layout::kCountColumn, layout::kProgressRow, layout::kTextColour,
          {count.data(), count.size()});
    console::PresentScreen(run.console);
}

namespace {

void CloseFiles(Run& run) {
    // The user file first: the new table takes the old one's place as the
    // very last step, once every other file is closed and checked, so that
    // a failed run never leaves a new table behind.
    CloseUserBase(run);
    if (!run.companions.on) {
        CheckIo(run, dbase::CloseOutput(run.output), run.names.outputFileName);
        return;
    }
    // With files beside it, every file is on the disk before any takes its
    // place, and the files beside it take theirs just before the table,
    // where a failure of its rename still takes them back.
    SyncCompanions(run);
    CheckIo(run, dbase::FinishOutput(run.output), run.names.outputFileName);
    PlaceCompanions(run);
    CheckIo(run, dbase::PlaceOutput(run.output), run.names.outputFileName);
}

}  // namespace

void RunExport(Run& run) {
    InitDefaults(run);
    ShowBanner(run);
    config::ReadConfiguration(run);
    SettleCompanions(run);
    CheckInputFiles(run);
    OpenUserFile(run);
    CountUsers(run);
    dbase::PrepareOutput(run);
    PrepareCompanions(run);
    ShowProgressLines(run);

    // The main loop: one user record after the other, to the user base's end.
    while (!UserBaseAtEnd(run)) {
        ReadUserRecord(run);
        convert::DecodeUserRecord(run);
        convert::NoteUserPlausibility(run);
        if (!run.entry.skipUser) convert::WriteUserlogRecord(run);
    }

    FinishUserBase(run);
    dbase::WriteEndMarker(run);
    CloseFiles(run);
    // Only now that the table is in place: a failure while closing finds
    // row 20 empty, and its message stands there alone.
    ShowSummary(run);
    // The companions' old versions go only now that the table is in place.
    EndNote written;
    KeepCompanions(run, written);
    // The user file's findings with a table made of it; a run that failed
    // after the loop has its failure to tell.
    run.plausibility.readToEnd = true;
    EndRun(run, kExitNormal, written.View());
}

}  // namespace quilmet::run
