// USER_FILE: the user base's path, taken as written; every other key is
// upper-cased and cut to 40 characters, which would name another file.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "config/config_line.h"
#include "convert/user_record.h"
#include "convert/userlog_entry.h"

namespace quilmet::config {
namespace {

TEST(UserFileKeyTest, ThePathIsKeptAsWrittenAndChangesNothingElse) {
    const std::string longPath = "/srv/bbs/Maximus NG/" + std::string(60, 'd') + "/user.db";
    const struct {
        std::string line;
        std::string path;
    } cases[] = {
        {"USER_FILE=/var/lib/maximus/User.db", "/var/lib/maximus/User.db"},
        {"user_file=../ng/user.db", "../ng/user.db"},
        {"USER_FILE=" + longPath, longPath},  // beyond a value's 40 characters
        {"USER_FILE=NG/user.db;the board's", "NG/user.db"},
        {"USER_FILE=NG/user.db ", "NG/user.db "},  // blanks are never removed
        {"USER_FILE=", ""},                        // back to the look-up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        convert::UserlogEntry entry, untouched;
        convert::SetEntryDefaults(entry);
        convert::SetEntryDefaults(untouched);
        convert::PrivMap privMap{};
        convert::PrivLevels levels = convert::kDefaultPrivLevels;
        console::FilePath path{"before"};
        const LineVerdict verdict = ApplyConfigLine(c.line, entry, privMap, levels, &path);
        EXPECT_EQ(verdict.outcome, LineOutcome::kApplied);
        EXPECT_EQ(path.View(), c.path);
        EXPECT_EQ(levels, convert::kDefaultPrivLevels);
        EXPECT_EQ(privMap, convert::PrivMap{});
        EXPECT_EQ(
            std::string_view(entry.classCodes.chars.data(), entry.classCodes.Length()),
            std::string_view(untouched.classCodes.chars.data(), untouched.classCodes.Length()));
        EXPECT_EQ(entry.timeLimit, untouched.timeLimit);
    }
    // A caller that keeps no path (the tools) still hears the key as known.
    convert::UserlogEntry entry;
    convert::PrivMap privMap{};
    convert::PrivLevels levels = convert::kDefaultPrivLevels;
    EXPECT_EQ(ApplyConfigLine("USER_FILE=x", entry, privMap, levels).outcome,
              LineOutcome::kApplied);
}

}  // namespace
}  // namespace quilmet::config
