// The companions: the table's users as CSV and as JSON Lines, written beside
// it in the same run and under the same rules.
//
// Each is a new version written beside its target, as the table is, and
// none takes its target's place unless all were written: at the end every
// file is made durable, then every companion is placed so that it can be
// taken back, then the table; any failure up to the table's rename puts
// every companion's target back as it was.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/config_line.h"
#include "console/file_io.h"
#include "console/file_replacement.h"
#include "console/text.h"
#include "convert/companion_text.h"

namespace quilmet::run {

struct Run;

struct CompanionFile {
    convert::CompanionForm form = convert::CompanionForm::kCsv;
    console::FilePath name;  // as the setting gives it; empty: not written
    // Where the setting came from, for --check: "--csv", "--json" or the key.
    bool fromCommandLine = false;
    console::File file;
    console::Replacement replacement;
    convert::CompanionPlan plan;
    std::uint64_t bytes = 0;  // of the lines written, or for a check to be written
};

// The lines a run writes on standard error at its normal end, one for
// each companion written; and --check's closing line.
using EndNote = console::LineBuffer<4 * console::FilePath{}.chars.size() + 200>;

struct Companions {
    // The command line's settings, which win over the keys; set before the
    // run starts, so that the defaults leave them.
    config::CompanionKeys options;
    bool optionPasswords = false;
    // QUILMET.CFG's keys.
    config::CompanionKeys keys;
    // In force once the configuration was read.
    bool on = false;
    bool withPasswords = false;
    convert::CompanionColumns columns;
    std::array<CompanionFile, 2> files;  // CSV, JSON Lines
    std::uint64_t lines = 0;             // records made lines so far
    convert::CompanionLine line;
};

// Settles the settings in force from the options and the keys.
void SettleCompanions(Run& run);
// After the table's preparation: asks of each companion's place what is
// asked of the table's (an input, the table or the other companion there,
// a read-only file or directory), and, unless `checkOnly`, creates each and
// writes CSV's header row.
void PrepareCompanions(Run& run, bool checkOnly = false);
// For the record just laid out into the run's image: its line in each
// companion, appended, or for a check only counted.
void WriteCompanionLines(Run& run);
void CountCompanionLines(Run& run);
// For a check, once the users were counted: whether each companion's disk
// has room for its lines, and for the table of `records` records and the
// other companion where they share it.
void CheckRoomForCompanions(Run& run, std::uint64_t records);
// At the normal end: each companion's data on the disk, before the table's
// (SyncCompanions); then, once the table is finished, each finished and in
// its target's place, where it can still be taken back, before the table
// takes its own (PlaceCompanions). Between the first name given and the
// last rename only a few quick calls are made, so that a killed run
// rarely leaves a named file behind.
void SyncCompanions(Run& run);
void PlaceCompanions(Run& run);
// After the table's commit: the companions' old versions let go, and a
// line on standard error for each companion written (unless that is the
// screen's terminal).
void KeepCompanions(Run& run, EndNote& note);
// Every other end: each companion closed and its target as it was.
void DiscardCompanions(Run& run);

}  // namespace quilmet::run
