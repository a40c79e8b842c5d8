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
#include "convert/class_tally.h"
#include "convert/dbf_record.h"
#include "convert/user_plausibility.h"
#include "convert/user_record.h"
#include "convert/userlog_entry.h"
#include "dbase/output_table.h"
#include "export/companion_files.h"
#include "export/user_base.h"

namespace quilmet::run {

// Fixed at start-up; plain names in the current directory. The user
// base's, which USER_FILE may make a path, is the user base's own.
struct FileNames {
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
    UserBase userBase;
    console::File templateFile;
    console::File configFile;
    // The configuration's identity, from while it was open: the table must
    // not take its place.
    console::FileIdentity configIdentity;
    dbase::OutputTable output;
    // The users as CSV and JSON Lines beside the table, when asked for.
    Companions companions;
    convert::UserRecord userRecord;
    convert::UserlogEntry entry;
    convert::PrivMap privMap{};
    convert::PrivLevels privLevels = convert::kDefaultPrivLevels;  // PRIV_LEVELS replaces them
    convert::DbfRecord dbfRecord;
    convert::PlausibilityReport plausibility;
    convert::ClassTally classes;  // a Maximus 3 user base's levels against the classes
};

}  // namespace quilmet::run
