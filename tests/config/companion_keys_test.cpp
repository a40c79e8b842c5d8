// CSV_FILE and JSON_FILE: paths kept as written, like USER_FILE's;
// EXPORT_PASSWORDS: a switch that only turns on. Each sets its own key and
// nothing else.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "config/config_line.h"
#include "convert/user_record.h"
#include "convert/userlog_entry.h"

namespace quilmet::config {
namespace {

// Each row runs ApplyConfigLine once on fresh values and compares the verdict, the companion keys
// and a sample of the values these keys must leave alone. The lines after the table make two calls
// on the same keys, since a switch that only turns on shows itself just across two lines.
TEST(CompanionKeysTest, EachKeySetsItsOwnSettingOnly) {
    // 21 + 60 + 10 = 91 characters with a blank among them, so a path cut at a blank, or at the 40
    // characters a number's value keeps, would not compare equal.
    const std::string longPath = "/srv/www/Board Lists/" + std::string(60, 'd') + "/Users.csv";
    const struct {
        std::string line;
        LineOutcome outcome;
        std::string_view csv, json;
        bool passwords;
    } cases[] = {
        {"CSV_FILE=Users.csv", LineOutcome::kApplied, "Users.csv", "", false},
        {"csv_file=../www/Users.csv ; for the site", LineOutcome::kApplied, "../www/Users.csv ", "",
         false},
        {"CSV_FILE=" + longPath, LineOutcome::kApplied, longPath, "", false},
        {"JSON_FILE=lists/users.jsonl", LineOutcome::kApplied, "", "lists/users.jsonl", false},
        {"JSON_FILE=", LineOutcome::kApplied, "", "", false},
        {"EXPORT_PASSWORDS=Y", LineOutcome::kApplied, "", "", true},
        {"EXPORT_PASSWORDS=yes", LineOutcome::kApplied, "", "", true},
        {"EXPORT_PASSWORDS=T", LineOutcome::kApplied, "", "", true},
        {"EXPORT_PASSWORDS=N", LineOutcome::kApplied, "", "", false},  // says what is so
        {"EXPORT_PASSWORDS=maybe", LineOutcome::kNoEffect, "", "", false},
        {"EXPORT_PASSWORDS =Y", LineOutcome::kBlankAroundKey, "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // untouched gets the same defaults as entry, so the checks below need no default values
        // spelled out.
        convert::UserlogEntry entry, untouched;
        convert::SetEntryDefaults(entry);
        convert::SetEntryDefaults(untouched);
        convert::PrivMap privMap{};
        convert::PrivLevels levels = convert::kDefaultPrivLevels;
        console::FilePath userFile{"USER.BBS"};
        // New for each row: EXPORT_PASSWORDS=Y from an earlier row would otherwise still hold and
        // turn the N row into kNoEffect.
        CompanionKeys keys;
        const LineVerdict verdict =
            ApplyConfigLine(c.line, entry, privMap, levels, &userFile, &keys);
        EXPECT_EQ(verdict.outcome, c.outcome);
        EXPECT_EQ(keys.csvFile.View(), c.csv);
        EXPECT_EQ(keys.jsonFile.View(), c.json);
        EXPECT_EQ(keys.exportPasswords, c.passwords);
        EXPECT_EQ(userFile.View(), "USER.BBS");
        EXPECT_EQ(privMap, convert::PrivMap{});
        EXPECT_EQ(entry.timeLimit, untouched.timeLimit);
        EXPECT_EQ(entry.multLogin, untouched.multLogin);
    }
    // Once on, the passwords stay on: the switch does not turn back.
    convert::UserlogEntry entry;
    convert::PrivMap privMap{};
    convert::PrivLevels levels = convert::kDefaultPrivLevels;
    CompanionKeys keys;
    ApplyConfigLine("EXPORT_PASSWORDS=Y", entry, privMap, levels, nullptr, &keys);
    // The same N is kApplied in the table above, where the switch is still off; after Y it asks
    // for a change the switch does not make.
    EXPECT_EQ(ApplyConfigLine("EXPORT_PASSWORDS=N", entry, privMap, levels, nullptr, &keys).outcome,
              LineOutcome::kNoEffect);
    EXPECT_TRUE(keys.exportPasswords);
    // A caller that keeps no companions (the tools) still hears the keys as known.
    EXPECT_EQ(ApplyConfigLine("CSV_FILE=x", entry, privMap, levels).outcome, LineOutcome::kApplied);
    // Without a CompanionKeys to write to, the line counts as applied, not as an unknown key.
    EXPECT_EQ(ApplyConfigLine("EXPORT_PASSWORDS=Y", entry, privMap, levels).outcome,
              LineOutcome::kApplied);
}

}  // namespace
}  // namespace quilmet::config
