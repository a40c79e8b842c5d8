// Whether a user record looks like one a Maximus board wrote.
//
// Every byte value is still converted; these findings only tell the sysop
// that the file may be no Maximus user file at all (another BBS's, a text
// file, zeros), or which records a board never wrote as they are.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/text.h"
#include "convert/user_record.h"

namespace quilmet::convert {

// What is wrong with a record, one bit each.
enum Implausibility : std::uint8_t {
    kPrivilegeOutOfRange = 1 << 0,  // Maximus 2: byte 140 above 11 and not a twit's 254
    kEmptyName = 1 << 1,            // the name's first byte is NUL
    kNameWithoutNul = 1 << 2,       // no NUL in the name's 36 bytes
    kStampOffCalendar = 1 << 3,     // a date read with month 0 or above 12, or day 0
    kZeroRecord = 1 << 4,           // zeros only (and nothing else said of it)
};
inline constexpr std::size_t kImplausibilityKinds = 5;
using Findings = std::uint8_t;

// The findings of one record of `layout`; 0 for a plausible one.
Findings FindImplausible(const UserRecord& record, UserLayout layout);

// What a run or a check found in the user file, counted as it reads.
inline constexpr std::size_t kFirstRecordsKept = 5;
struct KindCount {
    std::uint64_t records = 0;
    std::array<std::int64_t, kFirstRecordsKept> first{};  // the records' names, see below
};
struct PlausibilityReport {
    std::uint64_t recordsChecked = 0;
    std::uint64_t implausible = 0;  // records with any finding
    std::array<KindCount, kImplausibilityKinds> kinds{};
    // Set when the run ends with the user file read to its end, normally or
    // at a partial last record: only then are the counts worth telling.
    bool readToEnd = false;
    // A database's rows are named by their `id`, which the sysop finds them
    // by (NG's ids start at 0 and have gaps), not by their place.
    bool namedById = false;
};

// Counts the next record's findings; `name` is what the report names it
// by: its 1-based record number in a user file, its `id` in a database.
inline void CountFindings(PlausibilityReport& report, Findings findings, std::int64_t name) {
    ++report.recordsChecked;
    if (findings == 0) return;
    ++report.implausible;
    for (std::size_t kind = 0; kind < kImplausibilityKinds; ++kind) {
        if ((findings >> kind & 1u) == 0) continue;
        KindCount& count = report.kinds[kind];
        if (count.records < kFirstRecordsKept) count.first[count.records] = name;
        ++count.records;
    }
}
inline void CountFindings(PlausibilityReport& report, Findings findings) {
    CountFindings(report, findings, static_cast<std::int64_t>(report.recordsChecked) + 1);
}

// Most records implausible: the file is likely no Maximus user file.
constexpr bool LooksLikeNoUserFile(const PlausibilityReport& report) {
    return report.implausible > report.recordsChecked / 2;
}

// The lines telling the report, each without its line end:
//   "1 record with privilege byte 140 of 12 to 253 or 255, ...: 7"
// for every kind found, then, when most records are implausible,
//   "USER.BBS does not look like a Maximus user file (N of M records)".
// `all` lists up to kFirstRecordsKept record numbers of each kind; without
// it each line names the first record only. A database's records are named
// "id N" instead.
inline constexpr std::size_t kReportLines = kImplausibilityKinds + 1;
struct ReportLine {
    console::Text text;
    bool verdict = false;  // the line on the whole file
};
struct ReportLines {
    std::array<ReportLine, kReportLines> lines{};
    std::size_t count = 0;
};
ReportLines ComposeReport(const PlausibilityReport& report, std::string_view userFileName,
                          bool all);

// A run's report at its end, on standard error, once the user file was read
// to its end: "quilmet: USER.BBS: " and each line, the last with
// "; see quilmet --check". Nothing for a plausible file.
void WritePlausibilityWarnings(const PlausibilityReport& report, std::string_view userFileName);

}  // namespace quilmet::convert
