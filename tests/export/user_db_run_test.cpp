// Maximus NG's user.db as the user base, end to end: databases made from a
// USER.BBS the way NG's importer makes them give the table the USER.BBS
// gives; a bad database ends the run with its message and exit code 4,
// the previous table kept, and --check says the same; and no run changes
// the database or what lies beside it.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "board.h"
#include "fault_injection.h"
#include "run_quilmet.h"
#include "screen_text.h"
#include "user_db_board.h"

namespace {

namespace fs = std::filesystem;
using quilmet::testing::kDbfRecordSize;
using quilmet::testing::kHeaderSize;
using quilmet::testing::Listing;
using quilmet::testing::MakeUserDb;
using quilmet::testing::PlaceSampleDatabase;
using quilmet::testing::Quoted;
using quilmet::testing::RunOptions;
using quilmet::testing::RunQuilmet;
using quilmet::testing::RunResult;
using quilmet::testing::ScratchDir;
using quilmet::testing::ScreenRow;
using quilmet::testing::SourceRoot;
using quilmet::testing::Sql;

// Record positions of the fields NG does not keep whole: ALIAS (NG keeps
// 20 of the record's 21 bytes) and PHONE (14 of 15), 30 characters each.
constexpr std::size_t kAliasPosition = 614;
constexpr std::size_t kPhonePosition = 644;
constexpr std::size_t kTextWidth = 30;

RunOptions Checking() {
    RunOptions options;
    options.arguments = {"--check"};
    return options;
}

std::string Config(std::string_view extra = "") {
    std::string config = "PRIV00=1\r\nPRIV01=2\r\nPRIV05=50\r\nPRIV10=100\r\nPRIV11=110\r\n";
    return config.append(extra);
}

// Whether two tables are equal but for the fields NG does not keep whole.
::testing::AssertionResult SameButForAliasAndPhone(const std::string& fromDb,
                                                   const std::string& fromFile) {
    if (fromDb.size() != fromFile.size())
        return ::testing::AssertionFailure() << fromDb.size() << " bytes, not " << fromFile.size();
    for (std::size_t at = 0; at < fromDb.size(); ++at) {
        const std::size_t inRecord = at < kHeaderSize ? 0 : (at - kHeaderSize) % kDbfRecordSize;
        const bool dropped =
            at >= kHeaderSize && at + 1 < fromDb.size() &&
            ((inRecord >= kAliasPosition && inRecord < kAliasPosition + kTextWidth) ||
             (inRecord >= kPhonePosition && inRecord < kPhonePosition + kTextWidth));
        if (!dropped && fromDb[at] != fromFile[at]) {
            return ::testing::AssertionFailure()
                   << "byte " << at << " (record " << (at - kHeaderSize) / kDbfRecordSize
                   << ", position " << inRecord << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// The table from USER.BBS, then the one from the same users in user.db.
struct BothTables {
    std::string fromFile;
    std::string fromDb;
    RunResult dbRun;
};

BothTables ExportBoth(const std::string& users, int schema, std::string_view journal) {
    BothTables both;
    ScratchDir bbs;
    quilmet::testing::PlaceInputs(bbs, users, Config());
    EXPECT_EQ(RunQuilmet(bbs).exitCode, 0);
    both.fromFile = bbs.Read("USERLOG.DBF");

    ScratchDir ng;
    quilmet::testing::PlaceInputs(ng, users, Config());
    MakeUserDb(ng / "USER.BBS", ng / "user.db", schema, journal);
    fs::remove(ng / "USER.BBS");
    both.dbRun = RunQuilmet(ng);
    both.fromDb = ng.Read("USERLOG.DBF");
    return both;
}

TEST(UserDbRunTest, TheSampleBoardsDatabaseGivesTheUserFilesTable) {
    ScratchDir sample;
    quilmet::testing::PlaceSampleBoard(sample);
    const std::string users = sample.Read("USER.BBS");
    for (int schema : {1, 2}) {
        for (std::string_view journal : {"wal", "delete"}) {
            SCOPED_TRACE(::testing::Message() << "schema " << schema << ", " << journal);
            const BothTables both = ExportBoth(users, schema, journal);
            EXPECT_EQ(both.dbRun.exitCode, 0) << both.dbRun.err;
            // The sample's texts all fit NG's lengths: the very same table.
            EXPECT_TRUE(both.fromDb == both.fromFile);
        }
    }
}

TEST(UserDbRunTest, TwentyThousandArbitraryUsersGiveTheSameFieldsButTheTextsNgCuts) {
    const std::string users = quilmet::testing::ArbitraryUsers(20000, 23);
    for (int schema : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "schema " << schema);
        const BothTables both = ExportBoth(users, schema, "wal");
        EXPECT_EQ(both.dbRun.exitCode, 0) << both.dbRun.err;
        EXPECT_TRUE(SameButForAliasAndPhone(both.fromDb, both.fromFile));
        EXPECT_NE(both.fromDb, both.fromFile);  // the cut texts do show
    }
}

TEST(UserDbRunTest, TheUserBaseIsFoundByItsHeaderUnderAnyNameAndCase) {
    ScratchDir sample;
    quilmet::testing::PlaceSampleBoard(sample);
    const std::string expected = [&] {
        EXPECT_EQ(RunQuilmet(sample).exitCode, 0);
        return sample.Read("USERLOG.DBF");
    }();
    const struct {
        std::vector<std::string> databases;  // made beside the board
        std::string config;
        std::string named;  // the name --check gives
    } cases[] = {
        {{"User.DB"}, "", "User.DB"},
        {{"user.db", "USER.DB", "User.db"}, "", "USER.DB"},  // the smallest in byte order
        {{"NG/users.sqlite"}, "USER_FILE=NG/users.sqlite\r\n", "NG/users.sqlite"},
        {{"NG/user.bbs"}, "USER_FILE=NG/user.bbs\r\n", "NG/user.bbs"},  // the name says nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        ScratchDir board;
        quilmet::testing::PlaceInputs(board, sample.Read("USER.BBS"),
                                      c.config + sample.Read("QUILMET.CFG"));
        fs::create_directories(board / "NG");
        for (const std::string& name : c.databases) MakeUserDb(board / "USER.BBS", board / name);
        fs::remove(board / "USER.BBS");
        const RunResult check = RunQuilmet(board, Checking());
        EXPECT_EQ(check.exitCode, 0) << check.out;
        EXPECT_NE(check.out.find(c.named + ": SQLite database of Maximus NG, schema version 1, 62 "
                                           "columns in users: 25 "
                                           "users: 4 marked deleted, 21 to export\n"),
                  std::string::npos)
            << check.out;
        const RunResult run = RunQuilmet(board);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(board.Read("USERLOG.DBF") == expected);
        // The banner stays as it is.
        EXPECT_NE(run.out.find("export your Maximus userlog (USER.BBS) to a dBase"),
                  std::string::npos);
    }
}

// A board that moved to NG and kept its old USER.BBS: the old file is
// still the one read, but the run and --check say that the database is
// not, and how to read it; --check names each file by the name it has.
TEST(UserDbRunTest, AnOldUserBbsBesideTheDatabaseIsReadAndTheDatabaseNamed) {
    if (std::getenv("QUILMET_TEST_BINARY") != nullptr) {
        GTEST_SKIP() << "the Windows build reads no database";
    }
    ScratchDir sample;
    quilmet::testing::PlaceSampleBoard(sample);
    const struct {
        const char* userFile;
        const char* database;
    } cases[] = {{"USER.BBS", "user.db"}, {"user.bbs", "User.DB"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.userFile) + " and " + c.database);
        ScratchDir board;
        quilmet::testing::PlaceInputs(board, "", sample.Read("QUILMET.CFG"));
        MakeUserDb(sample / "USER.BBS", board / c.database);
        fs::remove(board / "USER.BBS");
        board.Write(c.userFile, quilmet::testing::Users(2));
        const std::string note = std::string(c.database) +
                                 " is here too and is not read; USER_FILE=" + c.database +
                                 " reads it\n";

        const RunResult run = RunQuilmet(board);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(quilmet::testing::RecordCountOf(board.Read("USERLOG.DBF")), 2u);
        EXPECT_EQ(run.err, "quilmet: " + note);
        const RunResult check = RunQuilmet(board, Checking());
        EXPECT_EQ(check.exitCode, 0) << check.out;
        EXPECT_NE(
            check.out.find(std::string("\n") + c.userFile + ": 240-byte records of Maximus 2\n"),
            std::string::npos)
            << check.out;
        EXPECT_NE(check.out.find("\n" + note), std::string::npos) << check.out;
        EXPECT_EQ(check.err, "");

        // As the note says.
        board.Write("QUILMET.CFG",
                    std::string("USER_FILE=") + c.database + "\r\n" + sample.Read("QUILMET.CFG"));
        const RunResult named = RunQuilmet(board);
        EXPECT_EQ(named.exitCode, 0) << named.err;
        EXPECT_EQ(quilmet::testing::RecordCountOf(board.Read("USERLOG.DBF")), 21u);
        EXPECT_EQ(named.err, "");
    }
}

// A board with classes of its own and no PRIV_LEVELS: most users would
// get the sysop's value without a word. The run and --check say so once,
// and --check shows the users of each class; with the board's classes set,
// nothing is said. The shipped classes of the sample board say nothing.
TEST(UserDbRunTest, LevelsOfNoClassInForceAreToldOnce) {
    if (std::getenv("QUILMET_TEST_BINARY") != nullptr) {
        GTEST_SKIP() << "the Windows build reads no database";
    }
    ScratchDir board;
    PlaceSampleDatabase(board);
    {
        const RunResult check = RunQuilmet(board, Checking());
        EXPECT_EQ(check.out.find("class levels in force"), std::string::npos) << check.out;
        EXPECT_NE(check.out.find("Users to export by class:\n  PRIV00, levels 0 to 9: "),
                  std::string::npos)
            << check.out;
        EXPECT_EQ(RunQuilmet(board).err, "");
    }
    // Twelve levels of the board's own, by id; nobody deleted: 25 users.
    Sql(board / "user.db",
        "UPDATE users SET delflag = delflag & ~1, priv = CASE id % 12 WHEN 0 THEN 0 WHEN 1 THEN 1 "
        "WHEN 2 THEN 5 WHEN 3 THEN 23 WHEN 4 THEN 53 WHEN 5 THEN 103 WHEN 6 THEN 150 WHEN 7 THEN "
        "200 WHEN 8 THEN 300 WHEN 9 THEN 400 WHEN 10 THEN 1000 ELSE 65000 END;");
    const std::string note =
        "user.db: 22 of 25 users have a level that is none of the class levels in force (1, 5, "
        "23, 53, 103 and 6 more); set PRIV_LEVELS to the board's class levels "
        "(access_levels.toml)\n";
    const RunResult run = RunQuilmet(board);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "quilmet: " + note);
    const RunResult check = RunQuilmet(board, Checking());
    EXPECT_EQ(check.exitCode, 0) << check.out;
    EXPECT_NE(check.out.find("Users to export by class:\n"
                             "  PRIV00, levels 0 to 9: 7\n  PRIV01, levels 10 to 19: 0\n"
                             "  PRIV02, levels 20 to 29: 2\n  PRIV03, levels 30 to 39: 0\n"
                             "  PRIV04, levels 40 to 49: 0\n  PRIV05, levels 50 to 59: 2\n"
                             "  PRIV06, levels 60 to 69: 0\n  PRIV07, levels 70 to 79: 0\n"
                             "  PRIV08, levels 80 to 89: 0\n  PRIV09, levels 90 to 99: 0\n"
                             "  PRIV10, levels 100 to 65534: 14\n  PRIV11, level 65535: 0\n" +
                             note),
              std::string::npos)
        << check.out;
    EXPECT_EQ(check.err, "");

    board.Write("QUILMET.CFG", board.Read("QUILMET.CFG") +
                                   "PRIV_LEVELS=0,1,5,23,53,103,150,200,300,400,1000,65000\r\n");
    EXPECT_EQ(RunQuilmet(board).err, "");
    const RunResult set = RunQuilmet(board, Checking());
    EXPECT_NE(set.out.find("  PRIV00, level 0: 3\n  PRIV01, levels 1 to 4: 2\n"), std::string::npos)
        << set.out;
    EXPECT_NE(set.out.find("  PRIV11, levels 65000 to 65535: 2\n"), std::string::npos) << set.out;
    EXPECT_EQ(set.out.find("class levels in force"), std::string::npos) << set.out;
}

// A board that moved to NG may keep its old USER.BBS beside the user.db:
// without USER_FILE the USER.BBS is the one read.
TEST(UserDbRunTest, AUserBbsIsReadEvenWithAUserDbBesideIt) {
    ScratchDir sample;
    quilmet::testing::PlaceSampleBoard(sample);
    ASSERT_EQ(RunQuilmet(sample).exitCode, 0);
    const std::string expected = sample.Read("USERLOG.DBF");
    for (const char* database : {"user.db", "USER.DB"}) {
        SCOPED_TRACE(database);
        ScratchDir board;
        quilmet::testing::PlaceSampleBoard(board);
        // Other users in the database, so that a table from it shows.
        board.Write("OTHER.BBS", quilmet::testing::ArbitraryUsers(7, 5));
        MakeUserDb(board / "OTHER.BBS", board / database);
        fs::remove(board / "OTHER.BBS");
        const RunResult check = RunQuilmet(board, Checking());
        EXPECT_NE(check.out.find("USER.BBS: 240-byte records of Maximus 2\n"), std::string::npos)
            << check.out;
        const RunResult run = RunQuilmet(board);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(board.Read("USERLOG.DBF") == expected);
    }
}

// Only a file of at least the 20 header bytes read can be a database: a
// shorter one that begins as SQLite's does is a user file like any other.
TEST(UserDbRunTest, AFileShorterThanTheHeaderReadIsNoDatabase) {
    const std::string header("SQLite format 3\0", 16);
    RunResult runs[2];
    for (int i = 0; i < 2; ++i) {
        ScratchDir board;
        quilmet::testing::PlaceSampleBoard(board);
        // 19 bytes of SQLite's header, and the same size of other bytes.
        board.Write("USER.BBS", (i == 0 ? header : std::string(16, 'x')) + std::string(3, '\2'));
        runs[i] = RunQuilmet(board);
    }
    EXPECT_NE(runs[0].exitCode, 0);
    EXPECT_EQ(runs[0].exitCode, runs[1].exitCode);
    EXPECT_EQ(runs[0].err, runs[1].err);
    EXPECT_EQ(runs[0].err.find("database"), std::string::npos) << runs[0].err;
}

// NG added a 63rd column, theme, in the middle of users and kept the
// schema version: both forms give the same table, as their columns are
// read by name, and --check counts the columns.
TEST(UserDbRunTest, UsersOf62And63ColumnsReadAlike) {
    if (std::getenv("QUILMET_TEST_BINARY") != nullptr) {
        GTEST_SKIP() << "the Windows build reads no database";
    }
    ScratchDir sample;
    quilmet::testing::PlaceSampleBoard(sample);
    std::string tables[2];
    for (const bool theme : {false, true}) {
        SCOPED_TRACE(theme ? "63 columns" : "62 columns");
        ScratchDir board;
        quilmet::testing::PlaceSampleBoard(board);
        MakeUserDb(board / "USER.BBS", board / "user.db", 1, "wal", theme);
        fs::remove(board / "USER.BBS");
        const RunResult check = RunQuilmet(board, Checking());
        EXPECT_NE(check.out.find(std::string("user.db: SQLite database of Maximus NG, schema "
                                             "version 1, ") +
                                 (theme ? "63" : "62") + " columns in users: 25 users"),
                  std::string::npos)
            << check.out;
        const RunResult run = RunQuilmet(board);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        tables[theme] = board.Read("USERLOG.DBF");
    }
    EXPECT_TRUE(tables[0] == tables[1]);
    EXPECT_EQ(quilmet::testing::RecordCountOf(tables[1]), 21u);
}

TEST(UserDbRunTest, ADatabaseIsReadOrItsBuildSaysPlainlyThatItReadsUserBbsOnly) {
    // Run against quilmet.exe under Wine too (tests/windows.cmake), whose
    // build has no SQLite.
    const bool windowsBuild = std::getenv("QUILMET_TEST_BINARY") != nullptr;
    ScratchDir board;
    quilmet::testing::PlaceSampleBoard(board);
    MakeUserDb(board / "USER.BBS", board / "user.db");
    fs::remove(board / "USER.BBS");
    const std::string previous = quilmet::testing::PreviousTable();
    board.Write("USERLOG.DBF", previous);
    const RunResult run = RunQuilmet(board);
    const RunResult check = RunQuilmet(board, Checking());
    if (windowsBuild) {
        const std::string message = "user.db: a database; this build reads USER.BBS only";
        EXPECT_EQ(run.exitCode, 4);
        // Standard error names the directory the database lies in.
        EXPECT_EQ(run.err.rfind("quilmet: " + message + " (in ", 0), 0u) << run.err;
        EXPECT_EQ(run.err.substr(run.err.size() - 2), ")\n") << run.err;
        EXPECT_TRUE(board.Read("USERLOG.DBF") == previous);
        EXPECT_EQ(check.exitCode, 4);
        EXPECT_NE(check.out.find("<< ERROR >> " + message), std::string::npos) << check.out;
    } else {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(quilmet::testing::RecordCountOf(board.Read("USERLOG.DBF")), 21u);
        EXPECT_EQ(check.exitCode, 0) << check.out;
    }
}

TEST(UserDbRunTest, ABadDatabaseEndsTheRunWithItsMessageAndKeepsThePreviousTable) {
    const struct {
        const char* what;
        const char* sql;  // applied to the sample's database
        long truncateTo;  // > 0: the file cut to this many bytes
        long scribbleAt;  // > 0: 512 bytes of garbage written here
        const char* message;
    } cases[] = {
        {"truncated", "", 6000, 0, "user.db: corrupt or truncated database"},
        {"corrupt", "", 0, 4096 + 8, "user.db: corrupt or truncated database"},
        {"no users table", "DROP TABLE users; CREATE TABLE callers (id INTEGER);", 0, 0,
         "user.db: no table users: not Maximus NG's"},
        {"unknown schema version", "PRAGMA user_version = 3;", 0, 0,
         "user.db: unknown schema version 3"},
        {"no schema version", "PRAGMA user_version = 0;", 0, 0,
         "user.db: unknown schema version 0"},
        {"missing column", "ALTER TABLE users DROP COLUMN xkeys;", 0, 0,
         "user.db: users has no column xkeys"},
        {"NULL number", "UPDATE users SET times = NULL WHERE id = 3;", 0, 0,
         "user.db: id 3: NULL in times"},
        {"text too long",
         "UPDATE users SET name = 'Susan James Wilson Of The Longest Names' WHERE id = 0;", 0, 0,
         "user.db: id 0: too long a text in name"},
        {"real number", "UPDATE users SET xkeys = 1.5 WHERE id = 7;", 0, 0,
         "user.db: id 7: no whole number in xkeys"},
        {"level out of range", "UPDATE users SET priv = 65536 WHERE id = 24;", 0, 0,
         "user.db: id 24: number out of range in priv"},
        // An id another program gave, below NG's 0: named with its sign.
        {"a negative id", "UPDATE users SET id = -12, debit = -1 WHERE id = 5;", 0, 0,
         "user.db: id -12: number out of range in debit"},
        // SQL kept in the schema runs during the read: every column read,
        // `id` too, is one stored in an ordinary table's rows.
        {"no id column", "ALTER TABLE users RENAME COLUMN id TO uid;", 0, 0,
         "user.db: users has no column id"},
        {"generated id",
         "ALTER TABLE users RENAME COLUMN id TO uid; ALTER TABLE users ADD COLUMN id INTEGER "
         "GENERATED ALWAYS AS (uid * 1) VIRTUAL;",
         0, 0, "user.db: users has a generated column id"},
        {"generated column",
         "ALTER TABLE users DROP COLUMN xkeys; ALTER TABLE users ADD COLUMN xkeys INTEGER "
         "GENERATED ALWAYS AS (0) VIRTUAL;",
         0, 0, "user.db: users has a generated column xkeys"},
        {"a view", "ALTER TABLE users RENAME TO stored; CREATE VIEW users AS SELECT * FROM stored;",
         0, 0, "user.db: users is a view"},
        {"a virtual table",
         "ALTER TABLE users RENAME TO stored; CREATE VIRTUAL TABLE users USING fts5(name);", 0, 0,
         "user.db: users is a virtual table"},
        {"a value of 1.5 MB", "UPDATE users SET pwd = zeroblob(1500000) WHERE id = 3;", 0, 0,
         "user.db: too large a value or too costly a read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir board;
        PlaceSampleDatabase(board);
        if (*c.sql != '\0') Sql(board / "user.db", c.sql);
        if (c.truncateTo > 0)
            fs::resize_file(board / "user.db", static_cast<std::uintmax_t>(c.truncateTo));
        if (c.scribbleAt > 0) {
            std::string bytes = board.Read("user.db");
            for (long i = 0; i < 512; ++i)
                bytes[static_cast<std::size_t>(c.scribbleAt + i)] = static_cast<char>(0xA5 ^ i);
            board.Write("user.db", bytes);
        }
        const std::string previous = quilmet::testing::PreviousTable();
        board.Write("USERLOG.DBF", previous);
        const std::string database = board.Read("user.db");
        const std::string listing = Listing(board.path());

        const RunResult run = RunQuilmet(board);
        EXPECT_EQ(run.exitCode, 4);
        EXPECT_EQ(quilmet::testing::TextAt(run.out, 13, 20)
                      .substr(0, 12 + std::string_view(c.message).size()),
                  std::string("<< ERROR >> ") + c.message)
            << run.out;
        EXPECT_EQ(run.err,
                  std::string("quilmet: ") + c.message + " (in " + board.path().string() + ")\n");
        EXPECT_TRUE(board.Read("USERLOG.DBF") == previous);

        const RunResult check = RunQuilmet(board, Checking());
        EXPECT_EQ(check.exitCode, 4);
        EXPECT_NE(check.out.find(std::string("A run would end with exit code 4: << ERROR >> ") +
                                 c.message + "\n"),
                  std::string::npos)
            << check.out;
        EXPECT_EQ(check.err, run.err);
        EXPECT_TRUE(board.Read("user.db") == database);
        EXPECT_EQ(Listing(board.path()), listing);
    }
}

// Row 20 names the user base as it has room for, a path longer than 20
// characters by its last part; standard error and --check name it whole,
// with the directory it lies in, wherever USER_FILE puts it.
TEST(UserDbRunTest, AMessageNamesTheUserBaseWholeWithItsDirectory) {
    const struct {
        const char* what;
        const char* directory;  // below the board
        bool absolute;          // USER_FILE names it by its absolute path
        bool unreadable;        // else a schema version NG never wrote
        const char* file;
        const char* shown;
    } cases[] = {
        {"a relative path", "the board of Maximus NG", false, false, "Users.DB", "Users.DB"},
        {"a path of exactly 20 characters", "abcdefghijkl", false, false, "user.db",
         "abcdefghijkl/user.db"},
        {"an absolute path", "elsewhere/max", true, false, "user.db", "user.db"},
        {"an absolute path the user may not read", "locked/max", true, true, "user.db", "user.db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir board;
        quilmet::testing::PlaceSampleBoard(board);
        const fs::path place = board / c.directory;
        fs::create_directories(place);
        MakeUserDb(board / "USER.BBS", place / c.file);
        const std::string userFile =
            (c.absolute ? place.string() : std::string(c.directory)) + "/" + c.file;
        board.Write("QUILMET.CFG", "USER_FILE=" + userFile + "\r\n" + board.Read("QUILMET.CFG"));
        RunOptions options;
        if (c.unreadable) {
            ASSERT_TRUE(quilmet::testing::HandOverToUnprivilegedUser(board));
            quilmet::testing::RunAsUnprivilegedUser(options);
            fs::permissions(place / c.file, fs::perms::none);
        } else {
            Sql(place / c.file, "PRAGMA user_version = 7;");
        }
        const auto composed = [&](const std::string& name) {
            return c.unreadable ? "File access denied: " + name
                                : name + ": unknown schema version 7";
        };

        const RunResult run = RunQuilmet(board, options);
        EXPECT_EQ(run.exitCode, 4);
        EXPECT_EQ(
            quilmet::testing::TextAt(run.out, 13, 20).substr(0, 12 + composed(c.shown).size()),
            "<< ERROR >> " + composed(c.shown))
            << run.out;
        EXPECT_EQ(run.err, "quilmet: " + composed(userFile) + " (in " + place.string() + ")\n");

        RunOptions checking = options;
        checking.arguments = {"--check"};
        const RunResult check = RunQuilmet(board, checking);
        EXPECT_EQ(check.exitCode, 4);
        EXPECT_NE(check.out.find("A run would end with exit code 4: << ERROR >> " +
                                 composed(userFile) + "\n"),
                  std::string::npos)
            << check.out;
        EXPECT_EQ(check.err, run.err);
        EXPECT_NE(check.out.find("\n  USER_FILE=" + userFile + "\n"), std::string::npos)
            << check.out;
    }
}

TEST(UserDbRunTest, NoRunChangesTheDatabaseOrItsDirectoryNotEvenOneItCannotWrite) {
    // The database in a directory of its own, named by USER_FILE; the run
    // in another. As root, the run is made an ordinary user's, for whom a
    // directory without its write bit is one he cannot write.
    ScratchDir sample;
    quilmet::testing::PlaceSampleBoard(sample);
    for (std::string_view journal : {"wal", "delete"}) {
        for (bool writable : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << journal << (writable ? ", writable" : ", read-only"));
            ScratchDir board, run;
            MakeUserDb(sample / "USER.BBS", board / "user.db", 2, journal);
            quilmet::testing::PlaceShippedTemplate(run);
            run.Write("QUILMET.CFG", "USER_FILE=" + (board / "user.db").string() + "\r\n" +
                                         sample.Read("QUILMET.CFG"));
            ASSERT_TRUE(quilmet::testing::HandOverToUnprivilegedUser(board));
            ASSERT_TRUE(quilmet::testing::HandOverToUnprivilegedUser(run));
            RunOptions options;
            quilmet::testing::RunAsUnprivilegedUser(options);
            if (!writable) {
                fs::permissions(board.path(), fs::perms::owner_write, fs::perm_options::remove);
            }
            const std::string database = board.Read("user.db");
            const std::string listing = Listing(board.path());

            RunOptions checking = options;
            checking.arguments = {"--check"};
            const RunResult check = RunQuilmet(run, checking);
            EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
            const RunResult exported = RunQuilmet(run, options);
            EXPECT_EQ(exported.exitCode, 0) << exported.err;
            EXPECT_EQ(quilmet::testing::RecordCountOf(run.Read("USERLOG.DBF")), 21u);
            EXPECT_TRUE(board.Read("user.db") == database);
            EXPECT_EQ(Listing(board.path()), listing);
            fs::permissions(board.path(), fs::perms::owner_all, fs::perm_options::add);
        }
    }
}

}  // namespace

namespace {

// Another process of the board holding the database: it runs the
// statements of `sql` in its own connection (NG's busy timeout of 5 s), one
// by one as written (no transaction of its own), then touches `ready` and waits
// until its standard input ends; then it runs `after`. With `loop`, `sql`
// is run over and over until then instead, `ready` touched after the first
// time.
class Writer {
   public:
    Writer(const fs::path& database, std::string_view sql, std::string_view after, bool loop,
           const fs::path& ready) {
        const std::string script =
            "import os, select, sqlite3, sys\n"
            "c = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=5)\n"
            "loop = sys.argv[4] == '1'\n"
            "def run(sql):\n"
            "    for statement in filter(str.strip, sql.split(';')):\n"
            "        c.execute(statement)\n"
            "run(sys.argv[2])\n"
            "open(sys.argv[5], 'w').close()\n"
            "while loop and not select.select([sys.stdin], [], [], 0)[0]:\n"
            "    run(sys.argv[2])\n"
            "sys.stdin.read()\n"
            "run(sys.argv[3])\n"
            "c.close()\n";
        std::string command = std::string(quilmet::testing::kPython) + " -c " + Quoted(script);
        for (const std::string& word : {database.string(), std::string(sql), std::string(after),
                                        std::string(loop ? "1" : "0"), ready.string()}) {
            command += " " + Quoted(word);
        }
        pipe_ = ::popen(command.c_str(), "w");
        for (int waited = 0; pipe_ != nullptr && !fs::exists(ready) && waited < 10000; waited += 10)
            ::usleep(10000);
        ready_ = fs::exists(ready);
    }
    ~Writer() { Finish(); }
    bool Ready() const { return ready_; }
    int Finish() {
        if (pipe_ == nullptr) return -1;
        const int status = ::pclose(pipe_);
        pipe_ = nullptr;
        return status;
    }

   private:
    FILE* pipe_ = nullptr;
    bool ready_ = false;
};

// The CALLS field (position 134, 5 wide) of every record of a table.
std::set<std::string> CallsOf(const std::string& table) {
    std::set<std::string> calls;
    for (std::size_t at = kHeaderSize; at + kDbfRecordSize <= table.size(); at += kDbfRecordSize)
        calls.insert(table.substr(at + 134, 5));
    return calls;
}

TEST(UserDbWriterTest, AnOpenWriteTransactionIsNotSeenInEitherJournalMode) {
    ScratchDir sample;
    quilmet::testing::PlaceSampleBoard(sample);
    for (std::string_view journal : {"wal", "delete"}) {
        SCOPED_TRACE(std::string(journal));
        ScratchDir board;
        quilmet::testing::PlaceSampleBoard(board);
        MakeUserDb(board / "USER.BBS", board / "user.db", 1, journal);
        fs::remove(board / "USER.BBS");
        ASSERT_EQ(RunQuilmet(board).exitCode, 0);
        const std::string committed = board.Read("USERLOG.DBF");

        Writer writer(board / "user.db", "BEGIN IMMEDIATE; UPDATE users SET times = 4321;",
                      "ROLLBACK;", false, board / "ready");
        ASSERT_TRUE(writer.Ready());
        const RunResult run = RunQuilmet(board);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(board.Read("USERLOG.DBF") == committed);
        EXPECT_EQ(writer.Finish(), 0);
    }
}

// The sample board's users alone in a user.db of rollback-journal mode,
// where a writer's exclusive lock keeps every reader out, beside a
// previous table, which is returned.
std::string PlaceLockableSampleDatabase(const ScratchDir& board) {
    quilmet::testing::PlaceSampleBoard(board);
    MakeUserDb(board / "USER.BBS", board / "user.db", 1, "delete");
    fs::remove(board / "USER.BBS");
    const std::string previous = quilmet::testing::PreviousTable();
    board.Write("USERLOG.DBF", previous);
    return previous;
}

TEST(UserDbWriterTest, AWriterHoldingTheDatabaseLockedIsWaitedForThenNamed) {
    ScratchDir board;
    const std::string previous = PlaceLockableSampleDatabase(board);
    Writer writer(board / "user.db", "BEGIN EXCLUSIVE; UPDATE users SET times = 4321;", "ROLLBACK;",
                  false, board / "ready");
    ASSERT_TRUE(writer.Ready());
    // The one test of the whole bound: others that meet a lock shorten it
    // (QUILMET_LOCK_WAIT_MS). A run still waiting well after it is ended.
    const auto start = std::chrono::steady_clock::now();
    quilmet::testing::RunningQuilmet running = quilmet::testing::StartQuilmet(board);
    quilmet::testing::KilledUnlessFinished guard{running};
    while (!quilmet::testing::HasEnded(running) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        ::usleep(10'000);
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(quilmet::testing::HasEnded(running)) << "still waiting after 10 s";
    const RunResult run = quilmet::testing::FinishQuilmet(running);
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(run.err,
              "quilmet: user.db: locked by a writer for 5 s (in " + board.path().string() + ")\n");
    EXPECT_GE(waited, std::chrono::milliseconds(4500));
    EXPECT_LT(waited, std::chrono::milliseconds(7000));
    EXPECT_TRUE(board.Read("USERLOG.DBF") == previous);
    EXPECT_EQ(writer.Finish(), 0);
}

// A writer killed in the middle of a change leaves its rollback journal
// hot; a read-only open may not roll it back. The run says what happened
// and what to do, and changes nothing: once the board has opened the
// database again, the run reads it.
TEST(UserDbWriterTest, AChangeCutOffByAKilledWriterIsToldWithWhatToDo) {
    ScratchDir board;
    const std::string previous = PlaceLockableSampleDatabase(board);
    // Pages spill to the file at once (a cache of one page, filled with a
    // table of its own), and the writer dies before its commit.
    ASSERT_EQ(quilmet::testing::Shell(
                  {quilmet::testing::kPython, "-c",
                   "import os, sqlite3, sys\n"
                   "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                   "c.execute('PRAGMA cache_size = 1')\n"
                   "c.execute('BEGIN')\n"
                   "c.execute(\"UPDATE users SET city = city || 'x'\")\n"
                   "c.execute('CREATE TABLE filler (x)')\n"
                   "c.execute('WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n '\n"
                   "          'WHERE i < 200) INSERT INTO filler SELECT zeroblob(2000) FROM n')\n"
                   "os._exit(0)\n",
                   (board / "user.db").string()}),
              0);
    ASSERT_TRUE(board.Has("user.db-journal"));
    const std::string database = board.Read("user.db");
    const std::string journal = board.Read("user.db-journal");
    const std::string listing = Listing(board.path());
    const std::string screen = "user.db: a change was cut off (user.db-journal)";
    const std::string whole = screen + "; let the board open it once, then run again";

    const RunResult run = RunQuilmet(board);
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(quilmet::testing::TextAt(run.out, 13, 20).substr(0, 12 + screen.size()),
              "<< ERROR >> " + screen)
        << run.out;
    EXPECT_EQ(run.err, "quilmet: " + whole + " (in " + board.path().string() + ")\n");
    const RunResult check = RunQuilmet(board, Checking());
    EXPECT_EQ(check.exitCode, 4);
    EXPECT_NE(check.out.find("A run would end with exit code 4: << ERROR >> " + whole + "\n"),
              std::string::npos)
        << check.out;
    EXPECT_TRUE(board.Read("USERLOG.DBF") == previous);
    EXPECT_TRUE(board.Read("user.db") == database);
    EXPECT_TRUE(board.Read("user.db-journal") == journal);
    EXPECT_EQ(Listing(board.path()), listing);

    Sql(board / "user.db", "SELECT count(*) FROM users;");
    EXPECT_FALSE(board.Has("user.db-journal"));
    const RunResult after = RunQuilmet(board);
    EXPECT_EQ(after.exitCode, 0) << after.out << after.err;
}

TEST(UserDbWriterTest, AStopEndsTheWaitForALockedDatabase) {
    ScratchDir board;
    const std::string previous = PlaceLockableSampleDatabase(board);
    Writer writer(board / "user.db", "BEGIN EXCLUSIVE; UPDATE users SET times = 4321;", "ROLLBACK;",
                  false, board / "ready");
    ASSERT_TRUE(writer.Ready());
    quilmet::testing::RunningQuilmet running = quilmet::testing::StartQuilmet(board);
    quilmet::testing::KilledUnlessFinished guard{running};
    ::usleep(500000);  // well into the wait
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(running.pid, SIGTERM), 0);
    const RunResult run = quilmet::testing::FinishQuilmet(running);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(1));
    EXPECT_EQ(run.exitCode, 9);
    EXPECT_EQ(run.err, "quilmet: Abort requested by user......\n");
    EXPECT_TRUE(board.Read("USERLOG.DBF") == previous);
    EXPECT_EQ(writer.Finish(), 0);
}

TEST(UserDbWriterTest, AWriterCommittingAllTheWhileGivesOneStateOrAFailure) {
    // Every commit gives all users one new count of calls: a table of two
    // counts would be half of one state and half of another.
    const std::string users = quilmet::testing::ArbitraryUsers(20000, 7);
    for (std::string_view journal : {"wal", "delete"}) {
        for (bool writerFirst : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << journal << (writerFirst ? ", writer first" : ", writer comes later"));
            ScratchDir board;
            quilmet::testing::PlaceInputs(board, users, Config());
            MakeUserDb(board / "USER.BBS", board / "user.db", 2, journal);
            fs::remove(board / "USER.BBS");
            Sql(board / "user.db", "UPDATE users SET times = 0;");
            const std::string previous = quilmet::testing::PreviousTable();
            board.Write("USERLOG.DBF", previous);
            const char* commit =
                "BEGIN IMMEDIATE; UPDATE users SET times = (times + 1) % 60000; COMMIT;";
            std::unique_ptr<Writer> writer;
            if (writerFirst) {
                writer =
                    std::make_unique<Writer>(board / "user.db", commit, "", true, board / "ready");
                ASSERT_TRUE(writer->Ready());
            }
            quilmet::testing::RunningQuilmet running = quilmet::testing::StartQuilmet(board);
            quilmet::testing::KilledUnlessFinished guard{running};
            if (!writerFirst) {
                writer =
                    std::make_unique<Writer>(board / "user.db", commit, "", true, board / "ready");
            }
            const RunResult run = quilmet::testing::FinishQuilmet(running);
            EXPECT_EQ(writer->Finish(), 0);
            if (run.exitCode == 0) {
                EXPECT_EQ(CallsOf(board.Read("USERLOG.DBF")).size(), 1u);
            } else {
                // Only a writer that came to a database no one had open
                // can find the read unguarded, and that read is refused.
                EXPECT_FALSE(writerFirst) << run.err;
                EXPECT_EQ(run.exitCode, 4);
                EXPECT_EQ(run.err, "quilmet: user.db: written during the read; run again (in " +
                                       board.path().string() + ")\n");
                EXPECT_TRUE(board.Read("USERLOG.DBF") == previous);
            }
        }
    }
}

// A writer that came between the look beside a database no one had open
// and the read lock is seen by the look after the lock: the read is
// SQLite's ordinary one, which sees it, not the immutable one, which would
// end in "written during the read".
TEST(UserDbWriterTest, AWriterThatCameBeforeTheLockGetsTheOrdinaryOpen) {
    ScratchDir board, reports;
    PlaceSampleDatabase(board);
    ASSERT_EQ(RunQuilmet(board).exitCode, 0);
    const std::string table = board.Read("USERLOG.DBF");
    Writer writer(board / "user.db", "SELECT count(*) FROM users;", "", false, board / "ready");
    ASSERT_TRUE(writer.Ready());
    ASSERT_TRUE(board.Has("user.db-shm"));
    RunOptions options;
    // The first look misses the -shm, as one made just after it would.
    options.environment =
        quilmet::testing::FaultEnvironment("lstat:user.db-shm:ENOENT", reports / "faults");
    const RunResult run = RunQuilmet(board, options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(quilmet::testing::ReadFaultReport(reports / "faults").injected);
    EXPECT_TRUE(board.Read("USERLOG.DBF") == table);
    EXPECT_EQ(writer.Finish(), 0);
}

// Pages that fail to read during an unlocked read are blamed on the writer
// whose side files came meanwhile; without them, on the file.
TEST(UserDbWriterTest, AFailedStepOfAnUnlockedReadIsBlamedOnTheWriterThatCame) {
    const std::string users = quilmet::testing::ArbitraryUsers(20000, 11);
    for (const bool writerCame : {true, false}) {
        SCOPED_TRACE(writerCame ? "side files came" : "nothing came");
        ScratchDir board;
        quilmet::testing::PlaceInputs(board, users, Config());
        MakeUserDb(board / "USER.BBS", board / "user.db", 1, "wal");
        fs::remove(board / "USER.BBS");
        quilmet::testing::RunningQuilmet running = quilmet::testing::StartQuilmet(board);
        quilmet::testing::KilledUnlessFinished guard{running};
        ASSERT_TRUE(quilmet::testing::HoldOnceTheTableIsBegun(running));
        // Most pages are no longer there to read (SQLite's cache holds 2 MB).
        fs::resize_file(board / "user.db", 8 * 4096);
        if (writerCame) {
            board.Write("user.db-wal", "");
            board.Write("user.db-shm", "");
        }
        ASSERT_EQ(::kill(running.pid, SIGCONT), 0);
        const RunResult run = quilmet::testing::FinishQuilmet(running);
        EXPECT_EQ(run.exitCode, 4);
        const std::string message = writerCame
                                        ? "quilmet: user.db: written during the read; run again"
                                        : "quilmet: user.db: corrupt or truncated database";
        EXPECT_EQ(run.err.substr(0, message.size()), message) << run.err;
    }
}

// A -wal cut short while the -shm still indexes its frames: SQLite's read
// of a frame comes short, and the file is called truncated.
TEST(UserDbWriterTest, AWalCutShortIsATruncatedDatabase) {
    ScratchDir board;
    PlaceSampleDatabase(board);
    Writer writer(board / "user.db",
                  "PRAGMA wal_autocheckpoint = 0; UPDATE users SET times = 4321; UPDATE users SET "
                  "city = 'Elsewhere';",
                  "", false, board / "ready");
    ASSERT_TRUE(writer.Ready());
    ASSERT_GT(fs::file_size(board / "user.db-wal"), 5000u);
    fs::resize_file(board / "user.db-wal", 5000);
    const std::string previous = quilmet::testing::PreviousTable();
    board.Write("USERLOG.DBF", previous);
    const RunResult run = RunQuilmet(board);
    EXPECT_EQ(run.exitCode, 4);
    const std::string message = "quilmet: user.db: corrupt or truncated database";
    EXPECT_EQ(run.err.substr(0, message.size()), message) << run.err;
    EXPECT_TRUE(board.Read("USERLOG.DBF") == previous);
    writer.Finish();
}

TEST(UserDbGuardTest, TheTableNeverTakesThePlaceOfTheDatabaseNorOfItsSideFiles) {
    const struct {
        const char* target;  // USERLOG.DBF a link to it
        bool hardLink;
        bool writerOpen;  // a writer holds the database, so -wal and -shm exist
        const char* journal = "wal";
    } cases[] = {
        {"user.db", false, false},
        {"user.db", true, false},
        {"user.db-wal", false, false},
        {"USER.DB-SHM", false, false},
        {"user.db-wal", true, true},
        {"user.db-shm", true, true},
        {"user.db-shm", false, true},
        // Rollback-journal mode: a table there would be a hot journal.
        {"user.db-journal", false, false, "delete"},
        {"User.DB-Journal", false, false, "delete"},
        {"user.db", false, false, "delete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.target << (c.hardLink ? " hard" : " symbolic")
                                          << (c.writerOpen ? ", writer" : "") << ", " << c.journal);
        ScratchDir board;
        quilmet::testing::PlaceSampleBoard(board);
        MakeUserDb(board / "USER.BBS", board / "user.db", 1, c.journal);
        fs::remove(board / "USER.BBS");
        std::unique_ptr<Writer> writer;
        if (c.writerOpen) {
            writer = std::make_unique<Writer>(board / "user.db", "SELECT count(*) FROM users;", "",
                                              false, board / "ready");
            ASSERT_TRUE(writer->Ready());
            ASSERT_TRUE(board.Has("user.db-wal") && board.Has("user.db-shm"));
        }
        if (c.hardLink) {
            fs::create_hard_link(board / c.target, board / "USERLOG.DBF");
        } else {
            fs::create_symlink(c.target, board / "USERLOG.DBF");
        }
        const std::vector<std::string> names = board.Names();
        const std::string database = board.Read("user.db");
        for (const bool check : {true, false}) {
            RunOptions options;
            if (check) options.arguments = {"--check"};
            const RunResult run = RunQuilmet(board, options);
            EXPECT_EQ(run.exitCode, 4) << (check ? "--check: " : "run: ") << run.err;
            EXPECT_NE(run.err.find("File access denied: USERLOG.DBF"), std::string::npos)
                << run.err;
        }
        EXPECT_EQ(board.Names(), names);
        EXPECT_TRUE(board.Read("user.db") == database);
    }
}

// A look-up of a side file that fails (EIO, a timeout on NFS) does not tell
// that the file is absent: its identity is unknown, and the table is kept
// from every place rather than let take a hard link to it. Every look-up
// of the -wal by name is failed in turn; none may let the run replace it.
TEST(UserDbGuardTest, AFailedLookUpOfASideFileIsNoAbsentFile) {
    ScratchDir board;
    quilmet::testing::PlaceSampleBoard(board);
    MakeUserDb(board / "USER.BBS", board / "user.db", 1, "wal");
    fs::remove(board / "USER.BBS");
    const auto writer = std::make_unique<Writer>(board / "user.db", "SELECT count(*) FROM users;",
                                                 "", false, board / "ready");
    ASSERT_TRUE(writer->Ready());
    fs::create_hard_link(board / "user.db-wal", board / "USERLOG.DBF");
    const std::vector<std::string> names = board.Names();
    const std::string wal = board.Read("user.db-wal");

    ScratchDir reports;
    RunOptions undisturbed;
    undisturbed.environment = quilmet::testing::FaultEnvironment("", reports / "report");
    EXPECT_EQ(RunQuilmet(board, undisturbed).exitCode, 4);
    const auto report = quilmet::testing::ReadFaultReport(reports / "report");
    const auto calls = report.fileCalls.find("stat user.db-wal");
    ASSERT_NE(calls, report.fileCalls.end()) << "the -wal is never looked up by stat";
    for (long call = 1; call <= calls->second; ++call) {
        SCOPED_TRACE("look-up " + std::to_string(call) + " of " + std::to_string(calls->second) +
                     " of user.db-wal fails with EIO");
        RunOptions options;
        options.environment = quilmet::testing::FaultEnvironment(
            "stat:user.db-wal#" + std::to_string(call) + ":EIO", reports / "report");
        const RunResult run = RunQuilmet(board, options);
        EXPECT_NE(run.exitCode, 0) << run.err;
        EXPECT_TRUE(quilmet::testing::ReadFaultReport(reports / "report").injected);
        EXPECT_EQ(board.Names(), names);
        EXPECT_EQ(fs::hard_link_count(board / "user.db-wal"), 2u) << "the table replaced the link";
        EXPECT_TRUE(board.Read("user.db-wal") == wal);
    }
}

}  // namespace

// The plausibility of a database's rows names each by its `id`, which the
// sysop finds it by: NG's ids start at 0 and have the gaps of purged users,
// so a place in the table would name another user.
TEST(UserDbRunTest, ImplausibleRowsAreNamedByTheirIds) {
    const struct {
        const char* what;
        const char* sql;  // applied to the sample's database
        std::string err;  // after "quilmet: user.db: "
        std::vector<std::string> checkLines;
    } cases[] = {
        {"two empty names, ids with a gap",
         "UPDATE users SET name = '' WHERE id IN (0, 17); UPDATE users SET id = id + 1000 WHERE "
         "id > 10;",
         "2 records with an empty name (the first: id 0); see quilmet --check\n",
         {"  2 records with an empty name: ids 0, 1017\n"}},
        {"every name empty, a negative id",
         "UPDATE users SET name = ''; UPDATE users SET id = -7 WHERE id = 0;",
         "25 records with an empty name (the first: id -7)\nquilmet: user.db does not look like "
         "a Maximus user file (25 of 25 records); see quilmet --check\n",
         {"  25 records with an empty name, the first: ids -7, 1, 2, 3, 4\n",
          "user.db does not look like a Maximus user file (25 of 25 records)\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir board;
        PlaceSampleDatabase(board);
        Sql(board / "user.db", c.sql);
        const RunResult run = RunQuilmet(board);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "quilmet: user.db: " + c.err);
        const RunResult check = RunQuilmet(board, Checking());
        EXPECT_EQ(check.exitCode, 0) << check.out;
        for (const std::string& line : c.checkLines) {
            EXPECT_NE(check.out.find(line), std::string::npos) << check.out;
        }
    }
}
