// What looks wrong in a user record, and how the counts of a file are told.
#include "convert/user_plausibility.h"

#include <gtest/gtest.h>

#include <string>

#include "record_builders.h"

namespace quilmet::convert {
namespace {

using namespace testing_support;

// A user as a board writes one: a name, a Maximus 2 privilege, a last call.
UserRecord Plausible(std::initializer_list<Patch> patches = {}) {
    // Each part keeps one finding away: a name that is not empty and has a NUL after it from the
    // zero fill, a privilege below 12, and a last call on the calendar. A case can then patch one
    // thing and expect just that finding.
    UserRecord record = MakeRecord({{0, Bytes("Susan Wilson")},
                                    {140, {3}},
                                    {161, {12}},
                                    {192, {0x21, 0x1C, 0x5C, 0x64}}});  // 1994-01-01 12:34
    for (const Patch& patch : patches) {
        for (std::size_t i = 0; i < patch.bytes.size(); ++i) {
            // Patches are applied in order over the base, so a later one wins where they overlap.
            // A patch replaces only its own bytes: a name shorter than the base one needs its own
            // NUL. `at` throws on an offset outside the record instead of writing there.
            record.bytes.at(patch.offset + i) = patch.bytes[i];
        }
    }
    return record;
}

// A packed date word of `month` and `day`, year 1994, and a time word.
std::vector<std::uint8_t> Stamp(unsigned month, unsigned day) {
    // The fields are not masked, so month must stay within 15 and day within 31, or they spill
    // into the next field. Stamp(12, 31) gives 0x1C00 | 0x180 | 0x1F = 0x1D9F, stored as 9F 1D.
    const unsigned date = (14u << 9) | (month << 5) | day;
    return {static_cast<std::uint8_t>(date), static_cast<std::uint8_t>(date >> 8), 0x5C, 0x64};
}

TEST(PlausibilityTest, EachFindingOfARecord) {
    // As long as the whole space of the name, offsets 0 to 35, so no room is left for a NUL. Its
    // first 35 characters plus a NUL are the longest name that passes.
    const std::string fullName(36, 'N');
    // The cases sit on both sides of each limit. Privileges 0 to 11 and 254 pass in Maximus 2,
    // while a Maximus 3 record is not judged by byte 140. A stamp of four zeros passes, but a zero
    // date with a time does not. The date at 182 counts only with bit 0 of byte 190. A record of
    // zeros gets kZeroRecord alone, not kEmptyName as well, and for Maximus 3 that takes all 460
    // bytes: a 1 at offset 300 turns the finding into kEmptyName.
    const struct {
        const char* name;
        UserRecord record;
        UserLayout layout;
        Findings findings;
    } cases[] = {
        {"a plausible user", Plausible(), UserLayout::kMaximus2, 0},
        {"a name of 35 characters", Plausible({{0, Bytes(fullName.substr(0, 35) + '\0')}}),
         UserLayout::kMaximus2, 0},
        {"privilege 11, hidden", Plausible({{140, {11}}}), UserLayout::kMaximus2, 0},
        {"privilege 254, a twit", Plausible({{140, {254, 255}}}), UserLayout::kMaximus2, 0},
        {"privilege 12", Plausible({{140, {12}}}), UserLayout::kMaximus2, kPrivilegeOutOfRange},
        {"privilege 253", Plausible({{140, {253}}}), UserLayout::kMaximus2, kPrivilegeOutOfRange},
        {"privilege 255", Plausible({{140, {255, 255}}}), UserLayout::kMaximus2,
         kPrivilegeOutOfRange},
        {"byte 140 of a Maximus 3 record", Plausible({{140, {200}}, {404, {0xFF, 0xFF}}}),
         UserLayout::kMaximus3, 0},
        {"an empty name", Plausible({{0, {0}}}), UserLayout::kMaximus2, kEmptyName},
        {"a name without NUL", Plausible({{0, Bytes(fullName)}}), UserLayout::kMaximus2,
         kNameWithoutNul},
        {"a stamp of zeros", Plausible({{192, {0, 0, 0, 0}}}), UserLayout::kMaximus2, 0},
        {"a date of December 31st", Plausible({{192, Stamp(12, 31)}}), UserLayout::kMaximus2, 0},
        {"month 0", Plausible({{192, Stamp(0, 1)}}), UserLayout::kMaximus2, kStampOffCalendar},
        {"month 13", Plausible({{192, Stamp(13, 1)}}), UserLayout::kMaximus2, kStampOffCalendar},
        {"month 15", Plausible({{192, Stamp(15, 20)}}), UserLayout::kMaximus2, kStampOffCalendar},
        {"day 0", Plausible({{192, Stamp(6, 0)}}), UserLayout::kMaximus2, kStampOffCalendar},
        {"a time without a date", Plausible({{192, {0, 0, 0x5C, 0x64}}}), UserLayout::kMaximus2,
         kStampOffCalendar},
        {"an expiry date off the calendar, in force", Plausible({{182, Stamp(14, 3)}, {190, {1}}}),
         UserLayout::kMaximus2, kStampOffCalendar},
        {"an expiry date off the calendar, not in force",
         Plausible({{182, Stamp(14, 3)}, {190, {2}}}), UserLayout::kMaximus2, 0},
        {"zeros only", MakeRecord({}), UserLayout::kMaximus2, kZeroRecord},
        {"zeros in the first 240 bytes of a Maximus 3 record", MakeRecord({{300, {1}}}),
         UserLayout::kMaximus3, kEmptyName},
        {"zeros only, 460 bytes", MakeRecord({}), UserLayout::kMaximus3, kZeroRecord},
        {"zeros but a privilege", MakeRecord({{140, {40}}}), UserLayout::kMaximus2,
         kEmptyName | kPrivilegeOutOfRange},
        // "xx" is a date word of March 24th.
        {"a text", MakeRecord({}, 'x'), UserLayout::kMaximus2,
         kNameWithoutNul | kPrivilegeOutOfRange},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing as int makes a mismatch print as a number, and the braces reject a narrowing
        // conversion.
        EXPECT_EQ(int{FindImplausible(c.record, c.layout)}, int{c.findings});
    }
}

// The check lists up to five record numbers a kind, the run's warning the
// first; the line on the whole file comes when most records are implausible.
TEST(PlausibilityTest, CountsAndTheirLines) {
    PlausibilityReport report;
    // Records are numbered from 1 by their place here: the empty names are 2, 5, 6, 7, 8 and 9.
    // Record 3 has two findings, so it appears in two lines but adds only one to the implausible
    // count, which is why that is 7 and not 8.
    const Findings findings[] = {0,          kEmptyName, kPrivilegeOutOfRange | kStampOffCalendar,
                                 0,          kEmptyName, kEmptyName,
                                 kEmptyName, kEmptyName, kEmptyName,
                                 0,          0,          0,
                                 0};
    // Plausible records have to be counted too, since the record numbers come from the number of
    // calls.
    for (Findings f : findings) CountFindings(report, f);
    EXPECT_EQ(report.recordsChecked, 13u);
    EXPECT_EQ(report.implausible, 7u);
    EXPECT_TRUE(LooksLikeNoUserFile(report));

    const ReportLines all = ComposeReport(report, "USER.BBS", true);
    // An ASSERT, because the checks below index the lines and must not run when there are fewer.
    // The order of the lines is that of the kinds, not of the records: the privilege of record 3
    // comes before the empty name of record 2.
    ASSERT_EQ(all.count, 4u);
    EXPECT_EQ(
        all.lines[0].text.View(),
        "1 record with privilege byte 140 of 12 to 253 or 255, which gives PRIV00's value: 3");
    EXPECT_EQ(all.lines[1].text.View(), "6 records with an empty name, the first: 2, 5, 6, 7, 8");
    EXPECT_EQ(all.lines[2].text.View(),
              "1 record with a date of month 0 or above 12, or of day 0: 3");
    EXPECT_EQ(all.lines[3].text.View(),
              "USER.BBS does not look like a Maximus user file (7 of 13 records)");
    // Only the line on the whole file carries the mark, so a caller can tell it from the lines on
    // single kinds.
    EXPECT_TRUE(all.lines[3].verdict);
    EXPECT_FALSE(all.lines[2].verdict);

    const ReportLines firsts = ComposeReport(report, "user.db", false);
    ASSERT_EQ(firsts.count, 4u);
    // With `false` a line names one record, and the words "the first" appear only if there are
    // more of its kind; the single record 3 below is given without them.
    EXPECT_EQ(firsts.lines[1].text.View(), "6 records with an empty name (the first: record 2)");
    EXPECT_EQ(firsts.lines[2].text.View(),
              "1 record with a date of month 0 or above 12, or of day 0 (record 3)");
    EXPECT_EQ(firsts.lines[3].text.View(),
              "user.db does not look like a Maximus user file (7 of 13 records)");
}

// A check lists up to five records of a kind: all of them while there are
// five at most, "the first" five only beyond that.
TEST(PlausibilityTest, OnlyMoreThanFiveRecordsOfAKindAreCalledTheFirst) {
    // The sixth record is still counted in the number at the front; only its own number is left
    // out of the list.
    const struct {
        int records;
        std::string_view listed;
    } cases[] = {
        {4, "4 records of zeros only: 1, 2, 3, 4"},
        {5, "5 records of zeros only: 1, 2, 3, 4, 5"},
        {6, "6 records of zeros only, the first: 1, 2, 3, 4, 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        PlausibilityReport report;
        for (int record = 0; record < c.records; ++record) CountFindings(report, kZeroRecord);
        // As many plausible ones, so that the file as a whole is not judged.
        for (int record = 0; record < c.records; ++record) CountFindings(report, 0);
        const ReportLines all = ComposeReport(report, "USER.BBS", true);
        ASSERT_EQ(all.count, 1u);
        EXPECT_EQ(all.lines[0].text.View(), c.listed);
    }
}

// A database's records are named by their ids, which may be 0, negative or
// far apart: the lines say "id" and give them as they are.
TEST(PlausibilityTest, ADatabasesRecordsAreNamedByTheirIds) {
    PlausibilityReport report;
    report.namedById = true;
    const struct {
        Findings findings;
        // The ids cover what a record count never gives: 0 must not be taken for a missing id, -3
        // keeps its sign, and 9000000000 does not fit in 32 bits.
        std::int64_t id;
    } rows[] = {{kEmptyName, 0}, {0, 1}, {kZeroRecord, -3}, {kEmptyName, 9000000000}};
    for (const auto& row : rows) CountFindings(report, row.findings, row.id);
    EXPECT_EQ(report.recordsChecked, 4u);

    const ReportLines all = ComposeReport(report, "user.db", true);
    // Two kinds plus the line on the whole file, since 3 of 4 records are implausible. Id 1 is
    // plausible, so it counts as checked but is named nowhere.
    ASSERT_EQ(all.count, 3u);
    EXPECT_EQ(all.lines[0].text.View(), "2 records with an empty name: ids 0, 9000000000");
    EXPECT_EQ(all.lines[1].text.View(), "1 record of zeros only: id -3");
    const ReportLines firsts = ComposeReport(report, "user.db", false);
    ASSERT_EQ(firsts.count, 3u);
    EXPECT_EQ(firsts.lines[0].text.View(), "2 records with an empty name (the first: id 0)");
    EXPECT_EQ(firsts.lines[1].text.View(), "1 record of zeros only (id -3)");
    EXPECT_EQ(firsts.lines[2].text.View(),
              "user.db does not look like a Maximus user file (3 of 4 records)");
}

TEST(PlausibilityTest, MostMeansMoreThanHalf) {
    const struct {
        // Exactly half is not enough, as 2 of 4 and 500 of 1000 show, and an empty file with 0 of
        // 0 is not judged either.
        std::uint64_t checked, implausible;
        bool noUserFile;
    } cases[] = {
        {0, 0, false}, {1, 0, false}, {1, 1, true},   {2, 1, false},      {3, 2, true},
        {4, 2, false}, {4, 3, true},  {25, 1, false}, {1000, 500, false}, {1000, 501, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.implausible << " of " << c.checked);
        PlausibilityReport report;
        // The totals are set directly instead of through CountFindings, so no kind has any record
        // and the line on the whole file is the only one that can appear.
        report.recordsChecked = c.checked;
        report.implausible = c.implausible;
        EXPECT_EQ(LooksLikeNoUserFile(report), c.noUserFile);
        // No finding, no line.
        EXPECT_EQ(ComposeReport(report, "USER.BBS", true).count, c.noUserFile ? 1u : 0u);
    }
}

}  // namespace
}  // namespace quilmet::convert
