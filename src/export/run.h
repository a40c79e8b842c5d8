// The run's single instances: everything one export owns, in one place.
//
// main() owns the one `Run`, in static storage, and the run sequence passes
// it by reference to the named steps. The steps unpack from it what their
// work needs; the work under them (decoding, laying out a record, building
// the header, applying a configuration line) never sees it.
#pragma once

#include <cstdint>

#include "config/verdict_sink.h"
#include "console/console.h"
#include "console/file_io.h"
#include "console/text.h"
#include "console/user_database.h"
#include "convert/dbf_record.h"
#include "convert/user_db_row.h"
#include "convert/user_plausibility.h"
#include "convert/user_record.h"
#include "convert/userlog_entry.h"
#include "dbase/output_table.h"
#include "export/companion_files.h"

namespace quilmet::run {

// Fixed at start-up; plain names in the current directory, but the user
// file's, which USER_FILE may make a path.
struct FileNames {
    console::FilePath userFileName{"USER.BBS"};
    console::BoundedText<12> templateFileName{"UL_BLANK.DBF"};
    console::BoundedText<12> outputFileName{"USERLOG.DBF"};
    console::BoundedText<40> configFileName{"QUILMET.CFG"};
};

struct RunCounters {
    std::int32_t userCount = 0;       // whole records of its layout in the user file
    std::int32_t recordsWritten = 0;  // records appended; 32 bits so that large files count right
    std::int32_t configLine = 0;      // the configuration line being applied; 32 bits, as above
};

// `quilmet --check`: the run's reading without its writing, told as text.
struct CheckState {
    bool on = false;
};

struct Run {
    console::Console console;
    CheckState check;
    config::VerdictSink verdicts;  // what the configuration step found; its form set by main()
    FileNames names;
    RunCounters counters;
    console::File userFile;
    // USER_FILE's path, empty without the key.
    console::FilePath configuredUserFile;
    // The user base is Maximus NG's database, read through `userDatabase`
    // one row after the other into `userDbRow`, each made a record image.
    bool userBaseIsDatabase = false;
    console::UserDatabase userDatabase;
    convert::UserDbRow userDbRow;
    console::File templateFile;
    console::File configFile;
    // The configuration's identity, from while it was open: the table must
    // not take its place.
    console::FileIdentity configIdentity;
    dbase::OutputTable output;
    // The users as CSV and JSON Lines beside the table, when asked for.
    Companions companions;
    // The user file's record layout, found when it is opened.
    convert::UserLayout userLayout = convert::UserLayout::kMaximus2;
    std::uint8_t firstStructLen = 0;  // byte 161 of the first record; 0 without one
    convert::UserRecord userRecord;
    convert::UserlogEntry entry;
    convert::PrivMap privMap{};
    convert::PrivLevels privLevels = convert::kDefaultPrivLevels;  // PRIV_LEVELS replaces them
    convert::DbfRecord dbfRecord;
    convert::PlausibilityReport plausibility;
};

}  // namespace quilmet::run
