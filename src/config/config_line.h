// One line of QUILMET.CFG: KEY=VALUE with an optional ";" comment.
//
// Kept apart from the file reading so that every key's effect can be shown
// on its own, without a run or a file.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/file_io.h"
#include "console/text.h"
#include "convert/user_record.h"
#include "convert/userlog_entry.h"

namespace quilmet::config {

inline constexpr std::size_t kKeyLength = 20;
inline constexpr std::size_t kValueLength = 40;

using Key = console::BoundedText<kKeyLength>;
using Value = console::BoundedText<kValueLength>;

// What became of a line. The run cares only for a missing equal sign; the
// rest tells a sysop (quilmet --check) which lines did not do what they say.
enum class LineOutcome : std::uint8_t {
    kApplied,           // the key took the value as written
    kSkipped,           // an empty line or a comment
    kMissingEqualSign,  // the caller ends the run with the line number
    kUnknownKey,        // no key of that name: the line changes nothing
    kBlankAroundKey,    // a key once the blanks or tabs around it are gone; changes nothing
    kByteOrderMark,     // a key behind a UTF-8 byte-order mark; changes nothing
    kIndexOutOfRange,   // a PRIV or CLS index that addresses nothing; changes nothing
    kIndexNotANumber,   // a PRIV key whose index is no number: it sets entry 0
    kNotANumber,        // the value is no number and counts as 0
    kNumberChanged,    // the number was capped or cut to its bits: `applied` differs from `written`
    kNoEffect,         // a switch's value that means nothing to it, or would turn it back
    kUnknownCodePage,  // CODE_PAGE names no page of the table: the template's byte stays
    kMalformedLevels,  // PRIV_LEVELS is not twelve ascending levels: the caller ends the run
    kUtf16File,        // not a line: the file starts as UTF-16 text does
};

// The outcomes of a line that leaves everything as it was.
constexpr bool ChangesNothing(LineOutcome outcome) {
    return outcome == LineOutcome::kUnknownKey || outcome == LineOutcome::kBlankAroundKey ||
           outcome == LineOutcome::kByteOrderMark || outcome == LineOutcome::kIndexOutOfRange ||
           outcome == LineOutcome::kNoEffect;
}

struct LineVerdict {
    LineOutcome outcome = LineOutcome::kApplied;
    Key key;  // as the line names it: upper-cased, blanks kept
    Value value;
    std::int32_t written = 0;  // kNumberChanged: the number the value denotes
    std::int32_t applied = 0;  // kNumberChanged, kNotANumber: what was set
    // kNoEffect: the one way the switch turns (on for MULT_LOGI, off for the
    // others), and whether the value asked to turn it back the other way.
    bool switchTurnsOn = false;
    bool askedBack = false;
};

// The text without the blanks and tabs at either end.
std::string_view WithoutBlanksAround(std::string_view text);

// PRIV_LEVELS's value: twelve ascending levels 0 to 65535, separated by
// commas, blanks and tabs allowed around each. False, the levels unchanged,
// for anything else.
bool ParsePrivLevels(std::string_view text, convert::PrivLevels& levels);

// The keys of the files written beside the table, the users as CSV and as
// JSON Lines: CSV_FILE's and JSON_FILE's paths as written (empty: none),
// and EXPORT_PASSWORDS, which puts PASSWORD into them.
struct CompanionKeys {
    console::FilePath csvFile;
    console::FilePath jsonFile;
    bool exportPasswords = false;
};

// Applies one line's key to the entry, the privilege map or the classes'
// levels, USER_FILE's path to `userFile` and the companions' keys to
// `companions` where they are given. Nothing else is written: an index
// that addresses no entry of the map or no character of the class codes,
// and a malformed PRIV_LEVELS, leave everything as it was.
LineVerdict ApplyConfigLine(std::string_view line, convert::UserlogEntry& entry,
                            convert::PrivMap& privMap, convert::PrivLevels& privLevels,
                            console::FilePath* userFile = nullptr,
                            CompanionKeys* companions = nullptr);

}  // namespace quilmet::config
