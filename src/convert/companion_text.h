// The users as CSV and JSON Lines: a laid-out 838-byte record made one line
// of text, from the field table's names, types, positions and widths.
//
// What the table holds is what the line says: character fields from the
// table's code page to UTF-8, without their NUL bytes and trailing blanks;
// numbers without their padding; logicals as T/F (CSV) or true/false (JSON).
// CSV follows RFC 4180 (comma, CRLF, a field quoted when it holds a comma, a
// quote, CR or LF, quotes doubled); JSON Lines is one object a line, the
// table's field names as keys in the table's order, control bytes escaped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "convert/dbf_record.h"
#include "convert/record_layout.h"

namespace quilmet::convert {

enum class CompanionForm : std::uint8_t { kCsv, kJsonLines };

// dBase field names have at most 10 characters.
inline constexpr std::size_t kLongestFieldName = 10;
// A record's longest line: every byte of the image as the longest escape
// (6 bytes, \u001F), and every field with its key, quotes and separators.
inline constexpr std::size_t kLongestCompanionLine =
    kDbfRecordSize * 6 + kFieldCount * (kLongestFieldName + 8) + 8;

struct CompanionLine {
    // Eight bytes of slack: a byte's form is copied eight bytes at a time.
    std::array<char, kLongestCompanionLine + 8> chars;
    std::size_t length = 0;
    std::string_view View() const { return {chars.data(), length}; }
};

// How one byte of a character field is written in a form: up to 7 bytes,
// and whether a CSV field holding it must be quoted.
struct ByteForm {
    std::array<char, 7> bytes;
    std::uint8_t length;
};

struct ByteForms {
    std::array<ByteForm, 256> of{};
    // Per byte: kNeedsQuotes, and kChanged for a byte not written as itself.
    std::array<std::uint8_t, 256> marks{};
    static constexpr std::uint8_t kNeedsQuotes = 1;
    static constexpr std::uint8_t kChanged = 2;
};

// The forms of every byte of `codePage` (a page of dbase::kCodePageDrivers;
// 437 for any other) in `form`.
ByteForms ByteFormsOf(CompanionForm form, std::uint16_t codePage);

// Which fields the lines hold, in the table's order: every one but PASSWORD,
// unless the passwords are asked for.
struct CompanionColumns {
    std::array<bool, kFieldCount> included{};
};
CompanionColumns ColumnsOf(bool withPasswords);

// The first line of a file: CSV's header row of the field names; nothing
// for JSON Lines.
void CompanionHeader(CompanionForm form, const CompanionColumns& columns, CompanionLine& line);

// The line of a run's records, made once from the first record image of the
// run: the parts that are the same in every record (keys, separators, the
// fields whose values do not come from the user record, which a run lays
// out once) are text ready to copy; per record only the user's own fields
// are read from the image.
struct CompanionPlan {
    CompanionForm form = CompanionForm::kCsv;
    ByteForms bytes;
    struct Step {
        std::uint16_t textStart = 0;  // in `text`: what comes before the field
        std::uint16_t textLength = 0;
        std::uint16_t position = 0;  // the field read from the image, from the table
        std::uint8_t width = 0;      // 0 after the last field
        std::uint8_t type = 0;       // the dBase type, C, N or L
    };
    std::array<Step, kFieldCount + 1> steps{};
    std::size_t stepCount = 0;
    std::array<char, kLongestCompanionLine + 8> text{};  // slack as in CompanionLine
};

// The plan for records like `firstRecord` (838 bytes); `everyField` makes
// every field be read from each record, as for images whose every field may
// differ.
void PlanCompanionLines(CompanionForm form, std::uint16_t codePage, const CompanionColumns& columns,
                        const char* firstRecord, CompanionPlan& plan, bool everyField = false);
// The line of one record image (838 bytes) by the plan, line end included.
void FormatCompanionLine(const CompanionPlan& plan, const char* record, CompanionLine& line);

}  // namespace quilmet::convert
