// Maximus 3's user files end to end: 460-byte records give the table that
// the same users give as Maximus 2's 240-byte records, the privilege from the
// level at 404 through the classes (the shipped ones or PRIV_LEVELS), and
// --check names the layout it found.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "../../tools/user_generator.h"
#include "board.h"
#include "run_quilmet.h"
#include "screen_text.h"

namespace {

using quilmet::testing::kDbfRecordSize;
using quilmet::testing::kHeaderSize;
using quilmet::testing::kUserRecordSize;
using quilmet::testing::RunOptions;
using quilmet::testing::RunQuilmet;
using quilmet::testing::RunResult;
using quilmet::testing::ScratchDir;
using quilmet::testing::ScreenRow;

constexpr std::size_t kMaximus3Size = 460;
constexpr std::size_t kStructLen = 161;
constexpr std::size_t kLevel = 404;
constexpr std::size_t kSecurity = 99;  // the SECURITY field's place in a record, 3 wide
// Maximus 3's shipped classes, in the order of Maximus 2's privileges.
constexpr std::array<std::uint16_t, 12> kClassLevels = {0,  10, 20, 30, 40,  50,
                                                        60, 70, 80, 90, 100, 65535};

void PutLevel(std::string& record, std::uint16_t level) {
    record[kLevel] = static_cast<char>(level & 0xFF);
    record[kLevel + 1] = static_cast<char>(level >> 8);
}

// The users of a Maximus 2 file as Maximus 3 keeps them: the 240 bytes, a
// struct_len of 23, byte 140 no longer meant (here turned to nonsense, to
// show it is not read), the level of the user's class at 404, and bytes
// beyond that the table never shows.
std::string AsMaximus3(const std::string& users) {
    std::string converted;
    for (std::size_t at = 0; at + kUserRecordSize <= users.size(); at += kUserRecordSize) {
        std::string record = users.substr(at, kUserRecordSize);
        unsigned index = static_cast<unsigned char>(record[140]);
        if (index < 9) index += 1;
        if (index > 11) index = 0;
        record[140] = static_cast<char>(0xC8);
        record[kStructLen] = 23;
        record.resize(kMaximus3Size, '\x5A');
        PutLevel(record, kClassLevels[index]);
        converted += record;
    }
    return converted;
}

std::string SampleUsers() {
    ScratchDir dir;
    quilmet::testing::PlaceSampleBoard(dir);
    return dir.Read("USER.BBS");
}

std::string GeneratedUsers(std::size_t count) {
    std::string users;
    make_users::Random random{23};
    make_users::Record record{};
    for (std::size_t i = 0; i < count; ++i) {
        make_users::MakeUser(record, static_cast<std::uint32_t>(i), random);
        users.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    return users;
}

struct Exported {
    RunResult result;
    std::string table;
};

Exported Export(const std::string& users, const std::string& config) {
    ScratchDir dir;
    quilmet::testing::PlaceInputs(dir, users, config);
    Exported exported{RunQuilmet(dir), ""};
    exported.table = dir.Read("USERLOG.DBF");
    return exported;
}

std::string Check(const std::string& users, const std::string& config = "") {
    ScratchDir dir;
    quilmet::testing::PlaceInputs(dir, users, config);
    RunOptions options;
    options.arguments = {"--check"};
    return RunQuilmet(dir, options).out;
}

std::string PrivMapConfig() {
    std::string config;
    for (int i = 0; i < 12; ++i) {
        config += "PRIV" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "=" +
                  std::to_string(100 + i) + "\r\n";
    }
    return config;
}

TEST(Maximus3Run, TheSameUsersGiveTheSameTable) {
    const struct {
        const char* name;
        std::string users;
    } boards[] = {
        {"the sample board", SampleUsers()},
        {"20,000 generated users", GeneratedUsers(20000)},
    };
    for (const auto& board : boards) {
        SCOPED_TRACE(board.name);
        const Exported maximus2 = Export(board.users, PrivMapConfig());
        const std::string maximus3Users = AsMaximus3(board.users);
        ASSERT_EQ(maximus3Users.size() / kMaximus3Size, board.users.size() / kUserRecordSize);
        const Exported maximus3 = Export(maximus3Users, PrivMapConfig());
        ASSERT_EQ(maximus2.result.exitCode, 0) << maximus2.result.out << maximus2.result.err;
        ASSERT_EQ(maximus3.result.exitCode, 0) << maximus3.result.out << maximus3.result.err;
        EXPECT_TRUE(maximus3.table == maximus2.table) << "the tables differ";
        for (int row : {12, 16, 20}) {
            EXPECT_EQ(ScreenRow(maximus3.result.out, row), ScreenRow(maximus2.result.out, row));
        }
        // The twin's privilege bytes above 11 are said of the Maximus 2 file only.
        EXPECT_EQ(maximus3.result.err, "");
        const std::string users = std::to_string(board.users.size() / kUserRecordSize);
        const std::string check = Check(maximus3Users);
        EXPECT_NE(check.find("USER.BBS: 460-byte records of Maximus 3\nUSER.BBS: " +
                             std::to_string(maximus3Users.size()) + " bytes, " + users +
                             " whole records: "),
                  std::string::npos)
            << check;
    }
}

// Users at, below and above every class boundary; SECURITY shows the index
// as PRIVnn 100 + index. The levels that are no class level are told.
TEST(Maximus3Run, SecurityFromTheLevelThroughTheClasses) {
    const std::string setLevels = "); set PRIV_LEVELS to the board's class levels (ACCESS.CTL)\n";
    const struct {
        const char* name;
        std::string levelsLine;
        std::vector<std::pair<std::uint16_t, int>> levels;  // level, index
        std::string note;
        std::string classes;  // the start of --check's count of users by class
    } cases[] = {
        {"the shipped classes",
         "",
         {{0, 0},  {9, 0},  {10, 1},   {19, 1},   {20, 2},     {30, 3},    {39, 3},
          {40, 4}, {50, 5}, {60, 6},   {69, 6},   {70, 7},     {80, 8},    {89, 8},
          {90, 9}, {99, 9}, {100, 10}, {101, 10}, {65534, 10}, {65535, 11}},
         "quilmet: USER.BBS: 8 of 20 users have a level that is none of the class levels in force "
         "(9, 19, 39, 69, 89 and 3 more" +
             setLevels,
         "Users to export by class:\n  PRIV00, levels 0 to 9: 2\n  PRIV01, levels 10 to 19: 2\n"},
        {"a board's own classes",
         "PRIV_LEVELS=5, 100,200,300,400,500,600,700,800,900,1000,2000 ; our ACCESS.CTL\r\n",
         {{0, 0},
          {4, 0},
          {5, 0},
          {99, 0},
          {100, 1},
          {199, 1},
          {200, 2},
          {555, 5},
          {999, 9},
          {1000, 10},
          {1999, 10},
          {2000, 11},
          {65535, 11}},
         "quilmet: USER.BBS: 8 of 13 users have a level that is none of the class levels in force "
         "(0, 4, 99, 199, 555 and 3 more" +
             setLevels,
         // The levels below the first class's are in it.
         "Users to export by class:\n  PRIV00, levels 0 to 99: 4\n  PRIV01, levels 100 to 199: 2\n"
         "  PRIV02, levels 200 to 299: 1\n  PRIV03, levels 300 to 399: 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string users;
        for (std::size_t user = 0; user < c.levels.size(); ++user) {
            std::string record(kMaximus3Size, '\0');
            const std::string name = "LEVEL " + std::to_string(c.levels[user].first);
            record.replace(0, name.size(), name);
            record[140] = 3;  // Maximus 2's Normal: must not be read
            record[kStructLen] = 23;
            PutLevel(record, c.levels[user].first);
            users += record;
        }
        const Exported exported = Export(users, c.levelsLine + PrivMapConfig());
        ASSERT_EQ(exported.result.exitCode, 0) << exported.result.out << exported.result.err;
        EXPECT_EQ(exported.result.err, c.note);
        const std::string check = Check(users, c.levelsLine + PrivMapConfig());
        EXPECT_NE(check.find(c.classes + "  PRIV"), std::string::npos) << check;
        EXPECT_NE(check.find(c.note.substr(std::string_view("quilmet: ").size())),
                  std::string::npos)
            << check;
        ASSERT_EQ(exported.table.size(), kHeaderSize + kDbfRecordSize * c.levels.size() + 1);
        for (std::size_t user = 0; user < c.levels.size(); ++user) {
            EXPECT_EQ(exported.table.substr(kHeaderSize + kDbfRecordSize * user + kSecurity, 3),
                      std::to_string(100 + c.levels[user].second))
                << "level " << c.levels[user].first;
        }
    }
}

// A struct_len of 23 in a file that is no whole number of 460-byte records,
// or another length, leaves the file read as 240-byte records, and the check
// says why.
TEST(Maximus3Run, AStatedLengthThatDoesNotFitIsNotTaken) {
    std::string users = quilmet::testing::Users(23);
    users[kStructLen] = 23;  // 23 x 240 bytes are 12 records of 460 ...
    std::string unfit = quilmet::testing::Users(25);
    unfit[kStructLen] = 23;  // ... 25 x 240 bytes are none
    std::string other = quilmet::testing::Users(10);
    other[kStructLen] = 30;  // 600 bytes: 4 records of a length no Maximus writes
    std::string maximus2 = quilmet::testing::Users(23);
    maximus2[kStructLen] = 12;  // Maximus 2's own, in 12 x 460 bytes
    EXPECT_NE(Check(users).find("USER.BBS: 460-byte records of Maximus 3\n"), std::string::npos);
    EXPECT_NE(Check(unfit).find("USER.BBS: 240-byte records of Maximus 2 (the first record's "
                                "struct_len 23 gives 460 bytes, but the file is no whole "
                                "number of such records)\n"
                                "USER.BBS: 6000 bytes, 25 whole records: 0 marked deleted, 25 to "
                                "export\n"),
              std::string::npos)
        << Check(unfit);
    EXPECT_NE(Check(other).find("USER.BBS: 240-byte records of Maximus 2 (the first record's "
                                "struct_len 30 gives 600 bytes, a length no Maximus writes)\n"),
              std::string::npos)
        << Check(other);
    const Exported exported = Export(unfit, "");
    EXPECT_EQ(exported.result.exitCode, 0);
    EXPECT_NE(ScreenRow(exported.result.out, 12).find("There are 25 users"), std::string::npos);
    EXPECT_NE(Check(maximus2).find("USER.BBS: 240-byte records of Maximus 2\n"), std::string::npos)
        << Check(maximus2);
    const Exported old = Export(maximus2, "");
    EXPECT_EQ(old.result.exitCode, 0);
    EXPECT_NE(ScreenRow(old.result.out, 12).find("There are 23 users"), std::string::npos);
}

// A malformed PRIV_LEVELS is a malformed line: exit code 3 before any table
// is made, its line number on row 20, and why on standard error and in the
// check, which ends as the run does.
TEST(Maximus3Run, MalformedPrivLevelsEndsTheRun) {
    const std::string config =
        "PRIV05=20\r\n; the classes of our ACCESS.CTL\r\nPRIV_LEVELS=0,10,20,30\r\n";
    const std::string message = "Config file error at line 3, PRIV_LEVELS malformed";
    const std::string why =
        "PRIV_LEVELS takes twelve ascending levels 0 to 65535, separated by commas";
    ScratchDir dir;
    quilmet::testing::PlaceInputs(dir, AsMaximus3(quilmet::testing::Users(2)), config);
    dir.Write("USERLOG.DBF", quilmet::testing::PreviousTable());
    const RunResult run = RunQuilmet(dir);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(quilmet::testing::TextAt(run.out, 13, 20).substr(0, 12 + message.size()),
              "<< ERROR >> " + message);
    EXPECT_EQ(run.err, "quilmet: QUILMET.CFG line 3: " + why + "\n" +
                           quilmet::testing::StandardErrorLine(message, dir));
    EXPECT_TRUE(dir.Read("USERLOG.DBF") == quilmet::testing::PreviousTable());

    RunOptions options;
    options.arguments = {"--check"};
    const RunResult check = RunQuilmet(dir, options);
    EXPECT_EQ(check.exitCode, 3);
    EXPECT_NE(check.out.find("  line 3 \"PRIV_LEVELS=0,10,20,30\": " + why + "\n" +
                             "A run would end with exit code 3: << ERROR >> " + message + "\n"),
              std::string::npos)
        << check.out;
    EXPECT_EQ(check.err, quilmet::testing::StandardErrorLine(message, dir));
}

}  // namespace
