// Maximus NG's user.db as the user base, end to end: databases made from a
// USER.BBS the way NG's importer makes them give the table the USER.BBS
// gives; a bad database ends the run with its message and exit code 4,
// the previous table kept, and --check says the same; and no run changes
// the database or what lies beside it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "board.h"
#include "run_quilmet.h"
#include "screen_text.h"

namespace {

namespace fs = std::filesystem;
using quilmet::testing::kDbfRecordSize;
using quilmet::testing::kHeaderSize;
using quilmet::testing::RunOptions;
using quilmet::testing::RunQuilmet;
using quilmet::testing::RunResult;
using quilmet::testing::ScratchDir;
using quilmet::testing::ScreenRow;
using quilmet::testing::SourceRoot;

// Record positions of the fields NG does not keep whole: ALIAS (NG keeps
// 20 of the record's 21 bytes) and PHONE (14 of 15), 30 characters each.
constexpr std::size_t kAliasPosition = 614;
constexpr std::size_t kPhonePosition = 644;
constexpr std::size_t kTextWidth = 30;

std::string Quoted(std::string_view word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

int Shell(const std::vector<std::string>& words) {
    std::string command;
    for (const std::string& word : words) command += Quoted(word) + " ";
    return std::system(command.c_str());
}

// NG's importer, as tests/support/make_user_db.py does what it does.
void MakeUserDb(const fs::path& users, const fs::path& database, int schema = 1,
                std::string_view journal = "wal") {
    ASSERT_EQ(Shell({"python3", (SourceRoot() / "tests/support/make_user_db.py").string(),
                     "--duplicate-names", "--schema", std::to_string(schema), "--journal",
                     std::string(journal), users.string(), database.string()}),
              0);
}

// Runs SQL on a database, as another program of the board would.
void Sql(const fs::path& database, std::string_view sql) {
    ASSERT_EQ(Shell({"python3", "-c",
                     "import sqlite3, sys\n"
                     "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                     "c.executescript(sys.argv[2])\n"
                     "c.close()\n",
                     database.string(), std::string(sql)}),
              0);
}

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

// The names of a directory with each file's size and modification time.
std::string Listing(const fs::path& directory) {
    std::string listing;
    for (const auto& entry : fs::directory_iterator(directory)) {
        struct stat status;
        if (::lstat(entry.path().c_str(), &status) != 0) continue;
        listing += entry.path().filename().string() + " " + std::to_string(status.st_size) + " " +
                   std::to_string(status.st_mtim.tv_sec) + "." +
                   std::to_string(status.st_mtim.tv_nsec) + "\n";
    }
    return listing;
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
        EXPECT_NE(check.out.find(c.named + ": SQLite database of Maximus NG, schema version 1: 25 "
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir board;
        quilmet::testing::PlaceSampleBoard(board);
        MakeUserDb(board / "USER.BBS", board / "user.db");
        fs::remove(board / "USER.BBS");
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
        EXPECT_EQ(run.err, std::string("quilmet: ") + c.message + "\n");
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
