/*
 * Judges raw user records by a few fixed bytes and turns the tallied results into sentences.
 * FindImplausible gives each record a set of finding bits, and CountFindings in the header adds
 * them to a PlausibilityReport by bit number. ComposeReport later reads those counts and builds
 * the text without printing it. WritePlausibilityWarnings prints the short form, so it belongs
 * after the last record has been counted.
 */
#include "convert/user_plausibility.h"

#include <cstring>

#include "console/byte_order.h"
#include "console/console.h"
#include "console/text_helpers.h"

namespace quilmet::convert {

namespace {

constexpr std::size_t kNameSize = 36;
constexpr std::uint8_t kHighestPrivilege = 11;
// Maximus 2 stores a twit's privilege as -2, a low byte of 254; the
// decoding gives it PRIV00, the twits' entry.
constexpr std::uint8_t kTwitPrivilege = 254;

// A packed stamp that is not all zero whose date has month 0 or above 12,
// or day 0 (its five bits hold no day above 31).
bool StampOffCalendar(const std::uint8_t* stamp) {
    // Four zero bytes mean no stamp at all. A zero date beside a nonzero time gets past this test
    // and is reported for its month 0.
    if (console::ReadLe32(stamp) == 0) return false;
    const std::uint16_t date = console::ReadLe16(stamp);
    // The month is in bits 5 to 8 and the day in bits 0 to 4: 0x5A21 gives month 1, day 1 and
    // passes, while 0x5A01 gives month 0 and is reported.
    const unsigned month = (date >> 5) & 0x0Fu;
    const unsigned day = date & 0x1Fu;
    return month == 0 || month > 12 || day == 0;
}

bool AllZero(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

// Indexed by the bit number of each Implausibility value, so the order here must follow that enum.
constexpr std::string_view kKindTexts[kImplausibilityKinds] = {
    "with privilege byte 140 of 12 to 253 or 255, which gives PRIV00's value",
    "with an empty name",
    "with a name of 36 bytes and no NUL",
    "with a date of month 0 or above 12, or of day 0",
    "of zeros only",
};

console::BoundedText<24> NameText(std::int64_t name) {
    // The magnitude is taken in unsigned arithmetic, because negating the lowest 64-bit value as a
    // signed number would overflow. A sign and 19 digits fit the 24 characters.
    console::BoundedText<24> text{name < 0 ? "-" : ""};
    text.Append(console::DecimalText(name < 0 ? 0 - static_cast<std::uint64_t>(name)
                                              : static_cast<std::uint64_t>(name)));
    return text;
}

}  // namespace

Findings FindImplausible(const UserRecord& record, UserLayout layout) {
    const std::uint8_t* bytes = record.bytes.data();
    Findings findings = 0;
    if (bytes[0] == 0) {
        // Returns at once, so that a blank record is not counted under the empty name as well.
        // Only the layout's own length is looked at: 240 bytes for Maximus 2, 460 for Maximus 3.
        if (AllZero(bytes, RecordSizeOf(layout))) return kZeroRecord;
        findings |= kEmptyName;
    } else if (std::memchr(bytes, 0, kNameSize) == nullptr) {
        findings |= kNameWithoutNul;
    }
    // A Maximus 3 level is any 16-bit number; its classes decide.
    if (layout == UserLayout::kMaximus2 && bytes[140] > kHighestPrivilege &&
        bytes[140] != kTwitPrivilege) {
        findings |= kPrivilegeOutOfRange;
    }
    // The stamps the table shows: the last call, and the expiry date when in force.
    if (StampOffCalendar(bytes + 192) ||
        ((bytes[190] & 1u) != 0 && StampOffCalendar(bytes + 182))) {
        // One bit serves both stamps, so a record with two bad dates still counts once.
        findings |= kStampOffCalendar;
    }
    return findings;
}

ReportLines ComposeReport(const PlausibilityReport& report, std::string_view userFileName,
                          bool all) {
    ReportLines composed;
    for (std::size_t kind = 0; kind < kImplausibilityKinds; ++kind) {
        const KindCount& count = report.kinds[kind];
        if (count.records == 0) continue;
        // Kinds without records take no line, so the lines stay contiguous; five kinds and the
        // verdict just fill the array.
        console::Text& text = composed.lines[composed.count++].text;
        text.Append(console::DecimalText(count.records));
        text.Append(count.records == 1 ? " record " : " records ");
        text.Append(kKindTexts[kind]);
        const std::string_view named = report.namedById ? "id " : "record ";
        if (!all) {
            text.Append(count.records == 1 ? " (" : " (the first: ");
            text.Append(named);
            text.Append(NameText(count.first[0]));
            text.Append(")");
            continue;
        }
        text.Append(count.records > kFirstRecordsKept ? ", the first: " : ": ");
        if (report.namedById) text.Append(count.records == 1 ? "id " : "ids ");
        // The count goes on past the five names kept: 7 records list five after ", the first: ", 3
        // records list all three after ": ".
        const std::uint64_t listed =
            count.records < kFirstRecordsKept ? count.records : kFirstRecordsKept;
        for (std::uint64_t i = 0; i < listed; ++i) {
            if (i > 0) text.Append(", ");
            text.Append(NameText(count.first[i]));
        }
    }
    // Comes last, so the verdict follows the kinds it rests on. The halving drops the remainder: 2
    // of 5 records give no verdict, 3 of 5 do.
    if (LooksLikeNoUserFile(report)) {
        ReportLine& line = composed.lines[composed.count++];
        line.verdict = true;
        console::AppendEscaped(line.text, userFileName);
        line.text.Append(" does not look like a Maximus user file (");
        line.text.Append(console::DecimalText(report.implausible));
        line.text.Append(" of ");
        line.text.Append(console::DecimalText(report.recordsChecked));
        line.text.Append(" records)");
    }
    return composed;
}

void WritePlausibilityWarnings(const PlausibilityReport& report, std::string_view userFileName) {
    if (!report.readToEnd || report.implausible == 0) return;
    const ReportLines composed = ComposeReport(report, userFileName, false);
    for (std::size_t i = 0; i < composed.count; ++i) {
        const ReportLine& line = composed.lines[i];
        console::WriteStandardError("quilmet: ");
        // The verdict already opens with the file name.
        if (!line.verdict) {
            console::Text name;
            console::AppendEscaped(name, userFileName);
            console::WriteStandardError(name);
            console::WriteStandardError(": ");
        }
        console::WriteStandardError(line.text);
        console::WriteStandardError(i + 1 == composed.count ? "; see quilmet --check\n" : "\n");
    }
}

}  // namespace quilmet::convert
