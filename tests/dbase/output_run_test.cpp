// USERLOG.DBF end to end: the template checks, the table a run writes, and
// what becomes of an earlier table. The binary runs in a scratch directory;
// its screen is read back from the text form it prints to a pipe.
//
// The new table is written under a temporary name beside USERLOG.DBF and
// takes its place only at the normal end, so a failed run must leave the
// directory exactly as it found it: same names, same bytes.
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board.h"
#include "fault_injection.h"
#include "run_quilmet.h"
#include "screen_text.h"

namespace {

namespace fs = std::filesystem;
using quilmet::testing::FaultEnvironment;
using quilmet::testing::FaultReport;
using quilmet::testing::HandOverToUnprivilegedUser;
using quilmet::testing::kCountOffset;
using quilmet::testing::kDbfRecordSize;
using quilmet::testing::kHeaderSize;
using quilmet::testing::kNameWidth;
using quilmet::testing::kSkipByte;
using quilmet::testing::kTemplateSize;
using quilmet::testing::PlaceInputs;
using quilmet::testing::PreviousTable;
using quilmet::testing::ReadFaultReport;
using quilmet::testing::RecordCountOf;
using quilmet::testing::RunOptions;
using quilmet::testing::RunQuilmet;
using quilmet::testing::RunResult;
using quilmet::testing::ScratchDir;
using quilmet::testing::ScreenRow;
using quilmet::testing::ShowsStatus;
using quilmet::testing::StandardErrorLine;
using quilmet::testing::UserBytes;
using quilmet::testing::UserName;
using quilmet::testing::Users;
using quilmet::testing::WindowRow;

const std::vector<std::string> kInputs = {"QUILMET.CFG", "UL_BLANK.DBF", "USER.BBS"};

std::uint16_t ByteSum(std::string_view bytes) {
    std::uint16_t sum = 0;
    for (char byte : bytes)
        sum = static_cast<std::uint16_t>(sum + static_cast<unsigned char>(byte));
    return sum;
}

// Byte 164 of the users given: bit 0 set skips a user.
std::vector<UserBytes> SkipBytes(const std::vector<std::pair<int, unsigned char>>& flags) {
    std::vector<UserBytes> patches;
    for (const auto& [user, byte] : flags)
        patches.push_back({user, kSkipByte, std::string(1, static_cast<char>(byte))});
    return patches;
}

std::vector<std::string> NamesWith(std::vector<std::string> names) {
    names.insert(names.end(), kInputs.begin(), kInputs.end());
    std::sort(names.begin(), names.end());
    return names;
}

// Permission bits in octal, as chmod takes them.
std::string Octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string ModeOf(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::string("no ").append(path.filename().string());
    return Octal(status.st_mode);
}

bool IsRegularFile(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// ------------------------------------------------------------------ messages

std::string LengthMessage(std::string_view size) {
    return std::string("<< ERROR >> UL_BLANK.DBF is incorrect length, should be 4034, but is ")
        .append(size);
}

std::string SumMessage(std::uint16_t sum) {
    return std::string("<< ERROR >> UL_BLANK.DBF checksum is invalid, should be 14586, but is ")
        .append(std::to_string(sum));
}

std::string SummaryMessage(int records) {
    return "No Errors: a total of " + std::to_string(records) + " records were output";
}

// ------------------------------------------------------------------ how the table is written

// The two ways a new table is written: as an unnamed file that gets a name
// only at the commit (O_TMPFILE), and, where the file system has no unnamed
// files, under a temporary name from the start. The fault library's switch
// stands in for such a file system.
struct Writing {
    const char* name;
    bool named;
};
constexpr Writing kWritings[] = {{"written unnamed", false},
                                 {"written under a temporary name", true}};

// A run that writes its table the given way, and checks that it did: a
// named temporary file is opened by its pattern, ".NAME.XXXXXX".
RunResult RunWriting(const ScratchDir& dir, const Writing& writing) {
    ScratchDir reports;
    RunOptions options;
    options.environment = FaultEnvironment("", reports / "report", writing.named);
    const RunResult result = RunQuilmet(dir, options);
    const FaultReport report = ReadFaultReport(reports / "report");
    bool openedNamed = false;
    for (const auto& [call, count] : report.fileCalls) {
        const std::string_view text = call;
        if (text.substr(0, 6) == "open ." && text.size() > 13 &&
            text.substr(text.size() - 7) == ".XXXXXX") {
            openedNamed = true;
        }
    }
    EXPECT_EQ(openedNamed, writing.named) << "the table was not written the way asked for";
    return result;
}

// ------------------------------------------------------------------ fixture

class OutputRunTest : public ::testing::Test {
   protected:
    void SetUp() override {
        shipped = quilmet::testing::ShippedTemplate();
        ASSERT_EQ(shipped.size(), kTemplateSize)
            << "data/UL_BLANK.DBF missing or of the wrong size";
    }

    // The table of `exported` (user numbers, in order) from the template
    // `blank`: its header with the count, one record per user, 0x1A.
    static void ExpectTable(const std::string& table, const std::string& blank,
                            const std::vector<int>& exported) {
        const std::size_t records = exported.size();
        ASSERT_EQ(table.size(), kHeaderSize + kDbfRecordSize * records + 1);
        EXPECT_EQ(RecordCountOf(table), records);
        EXPECT_EQ(table.substr(0, kCountOffset), blank.substr(0, kCountOffset))
            << "version and the template's date";
        EXPECT_TRUE(table.compare(8, kHeaderSize - 8, blank, 8, kHeaderSize - 8) == 0)
            << "the rest of the header is the template's";
        for (std::size_t r = 0; r < records; ++r) {
            const std::size_t start = kHeaderSize + kDbfRecordSize * r;
            std::string name = UserName(exported[r]);
            name.resize(kNameWidth, ' ');
            EXPECT_EQ(table[start], ' ') << "deletion flag of record " << r + 1;
            EXPECT_EQ(table.substr(start + 1, kNameWidth), name) << "record " << r + 1;
        }
        EXPECT_EQ(table.back(), '\x1A');
    }

    std::string shipped;
};

// ------------------------------------------------------------------ template checks

TEST_F(OutputRunTest, RejectedTemplateLeavesTheDirectoryAsItWas) {
    struct Case {
        std::string name;
        std::string blank;
        std::string message;
    };
    std::vector<Case> cases = {
        {"one byte short", shipped.substr(0, kHeaderSize), LengthMessage("4033")},
        {"one byte too many", shipped + '\x1A', LengthMessage("4035")},
        {"empty", "", LengthMessage("0")},
    };
    std::string raised = shipped;
    raised[100] = static_cast<char>(raised[100] + 1);
    cases.push_back({"a descriptor byte raised by 1", raised, SumMessage(14587)});
    std::string lowered = shipped;
    lowered[kHeaderSize - 1] = static_cast<char>(lowered[kHeaderSize - 1] - 1);
    cases.push_back({"the header terminator lowered by 1", lowered, SumMessage(14585)});
    // Replaced in the copy, but summed as the template stores them.
    for (std::size_t at = kCountOffset; at < kCountOffset + 4; ++at) {
        std::string count = shipped;
        count[at] = static_cast<char>(count[at] + 1);
        cases.push_back(
            {"record count byte " + std::to_string(at) + " raised by 1", count, SumMessage(14587)});
    }
    // 4033 x 255: only the low 16 bits are shown.
    const std::string ones(kTemplateSize, '\xFF');
    ASSERT_EQ(ByteSum(ones.substr(0, kHeaderSize)), 45375);
    cases.push_back({"every byte 0xFF: the sum wraps", ones, SumMessage(45375)});

    for (const Case& c : cases) {
        for (bool previous : {false, true}) {
            SCOPED_TRACE(c.name + (previous ? ", a previous table" : ", no table yet"));
            ScratchDir dir;
            PlaceInputs(dir, Users(2), "", c.blank);
            if (previous) dir.Write("USERLOG.DBF", PreviousTable());
            const std::vector<std::string> before = dir.Names();

            const RunResult result = RunQuilmet(dir);

            EXPECT_EQ(result.exitCode, 2);
            EXPECT_TRUE(ShowsStatus(result.out, c.message));
            EXPECT_EQ(result.err, StandardErrorLine(c.message, dir));
            EXPECT_EQ(dir.Names(), before) << "no table may appear and no temporary file stay";
            if (previous) {
                EXPECT_TRUE(dir.Read("USERLOG.DBF") == PreviousTable()) << "previous table changed";
            }
            EXPECT_TRUE(dir.Read("UL_BLANK.DBF") == c.blank) << "the template was written to";
        }
    }
}

TEST_F(OutputRunTest, AcceptedTemplateGivesItsHeaderWithTheCount) {
    struct Case {
        std::string name;
        std::string blank;
        bool sameAsShipped;  // the same screen and table as the shipped template
    };
    std::vector<Case> cases = {{"the shipped template", shipped, true}};
    // The 4034th byte is neither summed nor copied.
    for (char last : {'\0', '\xFF', 'x'}) {
        std::string blank = shipped;
        blank.back() = last;
        cases.push_back(
            {"last byte " + std::to_string(static_cast<unsigned char>(last)), blank, true});
    }
    // 257 zero bytes made 0xFF and one made 1 add exactly 65536: the 16-bit
    // sum stays right although the bytes differ.
    std::string wrapped = shipped;
    int changed = 0;
    for (std::size_t at = 32; at < kHeaderSize && changed < 258; ++at) {
        if (wrapped[at] != '\0') continue;
        wrapped[at] = changed++ < 257 ? '\xFF' : '\x01';
    }
    ASSERT_EQ(changed, 258);
    ASSERT_EQ(ByteSum(wrapped.substr(0, kHeaderSize)), ByteSum(shipped.substr(0, kHeaderSize)));
    cases.push_back({"the sum 65536 above the shipped one", wrapped, false});

    RunResult shippedResult;
    std::string shippedTable;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        PlaceInputs(dir, Users(3), "", c.blank);

        const RunResult result = RunQuilmet(dir);

        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        EXPECT_EQ(ScreenRow(result.out, 20), WindowRow(SummaryMessage(3)));
        const std::string table = dir.Read("USERLOG.DBF");
        ExpectTable(table, c.blank, {1, 2, 3});
        EXPECT_EQ(dir.Names(), NamesWith({"USERLOG.DBF"}));
        if (!c.sameAsShipped) continue;
        if (shippedTable.empty()) {
            shippedResult = result;
            shippedTable = table;
        } else {
            EXPECT_EQ(result.out, shippedResult.out);
            EXPECT_TRUE(table == shippedTable) << "the table differs from the shipped template's";
        }
    }
}

// CODE_PAGE marks the table's byte 29 and changes nothing else; without the
// key the table is the template's, byte for byte. The template's own sum is
// judged before the mark, so a template with another byte 29 still fails.
TEST_F(OutputRunTest, CodePageMarksTheHeaderAfterTheTemplateIsJudged) {
    const std::string users = Users(3);
    auto tableWith = [&](const std::string& config, const std::string& blank) {
        ScratchDir dir;
        PlaceInputs(dir, users, config, blank);
        const RunResult result = RunQuilmet(dir);
        EXPECT_EQ(ScreenRow(result.out, 20),
                  WindowRow(result.exitCode == 0 ? SummaryMessage(3) : SumMessage(14587)));
        return std::pair{result.exitCode, dir.Read("USERLOG.DBF")};
    };
    const auto [plainExit, plain] = tableWith("", shipped);
    ASSERT_EQ(plainExit, 0);
    ExpectTable(plain, shipped, {1, 2, 3});
    EXPECT_EQ(static_cast<unsigned char>(plain[29]), 0x01);

    const struct {
        std::string config;
        unsigned char byte29;
    } cases[] = {
        {"CODE_PAGE=865\r\n", 0x66},
        {"CODE_PAGE=850\r\n", 0x02},
        {"CODE_PAGE=866\r\nCODE_PAGE=852\r\n", 0x64},
        {"CODE_PAGE=437\r\n", 0x01},
        {"CODE_PAGE=850\r\nCODE_PAGE=1252\r\n", 0x01},
        {"CODE_PAGE=850 ; Western Europe\r\n", 0x01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        const auto [exitCode, table] = tableWith(c.config, shipped);
        ASSERT_EQ(exitCode, 0);
        ASSERT_EQ(table.size(), plain.size());
        std::string expected = plain;
        expected[29] = static_cast<char>(c.byte29);
        EXPECT_TRUE(table == expected) << "more than byte 29 differs";
    }

    // A template whose byte 29 was altered fails its byte sum, whatever
    // CODE_PAGE would write there.
    std::string marked = shipped;
    marked[29] = static_cast<char>(marked[29] + 1);
    EXPECT_EQ(tableWith("CODE_PAGE=437\r\n", marked).first, 2);
}

// ------------------------------------------------------------------ the table

TEST_F(OutputRunTest, TableHoldsOneRecordPerExportedUser) {
    struct Case {
        const char* name;
        std::string users;
        int userCount;
        std::vector<int> exported;
    };
    std::vector<int> most;
    std::vector<std::pair<int, unsigned char>> everyFifteenth;
    for (int n = 1; n <= 300; ++n) {
        if (n % 15 == 0) {
            everyFifteenth.push_back({n, 0x01});
        } else {
            most.push_back(n);
        }
    }
    const Case cases[] = {
        {"no users", Users(0), 0, {}},
        {"one user", Users(1), 1, {1}},
        // Only bit 0 of byte 164 skips a user.
        {"five users, the first and third skipped",
         Users(5, SkipBytes({{1, 0x01}, {2, 0x02}, {3, 0xFF}, {4, 0xFE}})),
         5,
         {2, 4, 5}},
        {"every user skipped", Users(3, SkipBytes({{1, 0x01}, {2, 0x03}, {3, 0x81}})), 3, {}},
        // A count above 255, and a table larger than any write buffer.
        {"300 users, every 15th skipped", Users(300, SkipBytes(everyFifteenth)), 300, most},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        PlaceInputs(dir, c.users);

        const RunResult result = RunQuilmet(dir);

        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        const std::string usersLine =
            "There are " + std::to_string(c.userCount) + " users in the Maximus userlog file";
        EXPECT_EQ(ScreenRow(result.out, 12), WindowRow(usersLine));
        EXPECT_EQ(ScreenRow(result.out, 20),
                  WindowRow(SummaryMessage(static_cast<int>(c.exported.size()))));
        const std::string table = dir.Read("USERLOG.DBF");
        ExpectTable(table, shipped, c.exported);
        if (c.exported.empty()) {
            // The header with count 0 and the end mark: the shipped blank table itself.
            EXPECT_TRUE(table == shipped) << "an empty table differs from the blank template";
        }
        EXPECT_EQ(dir.Names(), NamesWith({"USERLOG.DBF"}));
    }
}

// ------------------------------------------------------------------ replacing a table

TEST_F(OutputRunTest, ExistingTableIsReplacedWhereItLies) {
    struct Case {
        const char* name;
        std::function<void(const ScratchDir&)> place;  // what is there before the run
        std::vector<std::string> names;                // the entries besides the inputs afterwards
        const char* table;                             // where the new table must be
        mode_t mode;                                   // of the new table
        std::vector<std::pair<const char*, const char*>>
            links;  // links that must stay, and their text
    };
    auto tableWithMode = [](const char* name, mode_t mode) {
        return [=](const ScratchDir& dir) {
            dir.Write(name, PreviousTable());
            ASSERT_EQ(::chmod((dir / name).c_str(), mode), 0);
        };
    };
    auto symlinkTo = [](const char* name, const char* text) {
        return [=](const ScratchDir& dir) { fs::create_symlink(text, dir / name); };
    };
    auto both = [](std::function<void(const ScratchDir&)> a,
                   std::function<void(const ScratchDir&)> b) {
        return [=](const ScratchDir& dir) {
            a(dir);
            b(dir);
        };
    };
    const Case cases[] = {
        {"no table yet: readable by its owner only",
         [](const ScratchDir&) {},
         {"USERLOG.DBF"},
         "USERLOG.DBF",
         0600,
         {}},
        {"a table of mode 0640 keeps its mode",
         tableWithMode("USERLOG.DBF", 0640),
         {"USERLOG.DBF"},
         "USERLOG.DBF",
         0640,
         {}},
        {"mode 0666: the write bits of group and others too",
         tableWithMode("USERLOG.DBF", 0666),
         {"USERLOG.DBF"},
         "USERLOG.DBF",
         0666,
         {}},
        {"a lower-case table is the one replaced",
         tableWithMode("userlog.dbf", 0640),
         {"userlog.dbf"},
         "userlog.dbf",
         0640,
         {}},
        {"a mixed-case table is the one replaced",
         tableWithMode("UserLog.Dbf", 0644),
         {"UserLog.Dbf"},
         "UserLog.Dbf",
         0644,
         {}},
        {"a link to another file: the target gets the table",
         both(tableWithMode("tables.dbf", 0640), symlinkTo("USERLOG.DBF", "tables.dbf")),
         {"USERLOG.DBF", "tables.dbf"},
         "tables.dbf",
         0640,
         {{"USERLOG.DBF", "tables.dbf"}}},
        {"a link to a file not there yet: the target is made",
         symlinkTo("USERLOG.DBF", "fresh.dbf"),
         {"USERLOG.DBF", "fresh.dbf"},
         "fresh.dbf",
         0600,
         {{"USERLOG.DBF", "fresh.dbf"}}},
        {"a chain of two links",
         both(both(tableWithMode("data.dbf", 0640), symlinkTo("middle.lnk", "data.dbf")),
              symlinkTo("USERLOG.DBF", "middle.lnk")),
         {"USERLOG.DBF", "data.dbf", "middle.lnk"},
         "data.dbf",
         0640,
         {{"USERLOG.DBF", "middle.lnk"}, {"middle.lnk", "data.dbf"}}},
        // The temporary file belongs beside the target, and goes with it.
        {"a link into a subdirectory",
         both([](const ScratchDir& dir) { fs::create_directory(dir / "archive"); },
              both(tableWithMode("archive/current.dbf", 0640),
                   symlinkTo("USERLOG.DBF", "archive/current.dbf"))),
         {"USERLOG.DBF", "archive"},
         "archive/current.dbf",
         0640,
         {{"USERLOG.DBF", "archive/current.dbf"}}},
        // An input's name counts in the inputs' directory only.
        {"a link to an input's name in another directory",
         both([](const ScratchDir& dir) { fs::create_directory(dir / "archive"); },
              symlinkTo("USERLOG.DBF", "archive/user.bbs")),
         {"USERLOG.DBF", "archive"},
         "archive/user.bbs",
         0600,
         {{"USERLOG.DBF", "archive/user.bbs"}}},
    };

    std::string reference;  // the table of the same users in an empty directory
    {
        ScratchDir dir;
        PlaceInputs(dir, Users(2));
        ASSERT_EQ(RunQuilmet(dir).exitCode, 0);
        reference = dir.Read("USERLOG.DBF");
        ExpectTable(reference, shipped, {1, 2});
    }
    for (const Writing& writing : kWritings) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(writing.name) + ", " + c.name);
            ScratchDir dir;
            PlaceInputs(dir, Users(2));
            c.place(dir);

            const RunResult result = RunWriting(dir, writing);

            EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
            EXPECT_EQ(dir.Names(), NamesWith(c.names)) << "an entry too many or too few";
            EXPECT_TRUE(IsRegularFile(dir / c.table)) << c.table << " is no longer a plain file";
            EXPECT_TRUE(dir.Read(c.table) == reference)
                << c.table << " does not hold the new table";
            EXPECT_EQ(ModeOf(dir / c.table), Octal(c.mode));
            for (const auto& [name, text] : c.links) {
                std::error_code error;
                EXPECT_EQ(fs::read_symlink(dir / name, error), fs::path(text))
                    << name << ": " << error.message();
            }
            if (fs::is_directory(dir / "archive")) {
                EXPECT_EQ(std::distance(fs::directory_iterator(dir / "archive"),
                                        fs::directory_iterator()),
                          1)
                    << "a temporary file stayed in the subdirectory";
            }
        }
    }
}

// Root's nightly job replacing a sysop's table: the table stays the sysop's,
// and a set-id bit on the old file is not carried to the new one.
TEST_F(OutputRunTest, ReplacedTableKeepsItsOwnerAndNoSetIdBits) {
    for (const Writing& writing : kWritings) {
        SCOPED_TRACE(writing.name);
        ScratchDir dir;
        PlaceInputs(dir, Users(2));
        dir.Write("USERLOG.DBF", PreviousTable());
        const fs::path table = dir / "USERLOG.DBF";
        uid_t owner = ::geteuid();
        gid_t group = ::getegid();
        if (owner == 0) {  // only root can give a file away
            const struct passwd* nobody = ::getpwnam("nobody");
            ASSERT_NE(nobody, nullptr) << "no user nobody on this system";
            owner = nobody->pw_uid;
            group = nobody->pw_gid;
            ASSERT_EQ(::chown(table.c_str(), owner, group), 0) << std::strerror(errno);
        }
        ASSERT_EQ(::chmod(table.c_str(), 06755), 0) << std::strerror(errno);

        const RunResult result = RunWriting(dir, writing);

        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        struct stat after {};
        ASSERT_EQ(::stat(table.c_str(), &after), 0);
        EXPECT_EQ(Octal(after.st_mode & 07777), Octal(0755));
        EXPECT_EQ(after.st_uid, owner);
        EXPECT_EQ(after.st_gid, group);
        EXPECT_EQ(dir.Names(), NamesWith({"USERLOG.DBF"}));
    }
}

TEST_F(OutputRunTest, FailureAfterTheTableWasBegunKeepsThePreviousOne) {
    std::string altered = shipped;
    altered[200] = static_cast<char>(altered[200] + 2);
    struct Failure {
        const char* name;
        std::string blank;
        std::string users;
        int exitCode;
        std::string message;
    };
    const Failure failures[] = {
        {"the byte sum differs", altered, Users(2), 2, SumMessage(14588)},
        // Two records written, then the read of the third fails.
        {"the user file ends in part of a record", shipped, Users(2) + std::string(100, '\0'), 4,
         "<< ERROR >> Program Error: Tried to read beyond eof"},
    };
    struct Placement {
        const char* name;
        const char* table;  // the previous table, or none
        const char* link;   // a link named USERLOG.DBF to it, or none
    };
    const Placement placements[] = {
        {"no table yet", nullptr, nullptr},
        {"a previous table", "USERLOG.DBF", nullptr},
        {"a previous lower-case table", "userlog.dbf", nullptr},
        {"a link to the previous table", "kept.dbf", "USERLOG.DBF"},
    };
    for (const Writing& writing : kWritings) {
        for (const Failure& f : failures) {
            for (const Placement& p : placements) {
                SCOPED_TRACE(std::string(writing.name) + ", " + f.name + ", " + p.name);
                ScratchDir dir;
                PlaceInputs(dir, f.users, "", f.blank);
                if (p.table != nullptr) dir.Write(p.table, PreviousTable());
                if (p.link != nullptr) fs::create_symlink(p.table, dir / p.link);
                const std::vector<std::string> before = dir.Names();

                const RunResult result = RunWriting(dir, writing);

                EXPECT_EQ(result.exitCode, f.exitCode);
                EXPECT_TRUE(ShowsStatus(result.out, f.message));
                EXPECT_EQ(result.err, StandardErrorLine(f.message, dir));
                EXPECT_EQ(dir.Names(), before) << "no table may appear and no temporary file stay";
                if (p.table != nullptr) {
                    EXPECT_TRUE(IsRegularFile(dir / p.table));
                    EXPECT_TRUE(dir.Read(p.table) == PreviousTable()) << "previous table changed";
                }
                if (p.link != nullptr) {
                    EXPECT_EQ(fs::read_symlink(dir / p.link), fs::path(p.table))
                        << "the link changed";
                }
            }
        }
    }
}

// A USERLOG.DBF that is, links followed, one of the run's own inputs would
// replace it with the table: the board's user base gone, and the run
// successful. It is refused, and nothing changes.
TEST_F(OutputRunTest, TableNeverReplacesAnInput) {
    struct Case {
        const char* name;
        std::function<void(const ScratchDir&)> place;  // USERLOG.DBF and anything it needs
    };
    auto symlinkTo = [](const char* text, const char* name = "USERLOG.DBF") {
        return [=](const ScratchDir& dir) { fs::create_symlink(text, dir / name); };
    };
    // The board's own kinds of link onto an input, and these.
    std::vector<Case> cases = {
        {"a lower-case link to USER.BBS", symlinkTo("USER.BBS", "userlog.dbf")},
        {"a chain of links through a directory to USER.BBS",
         [](const ScratchDir& dir) {
             fs::create_directory(dir / "tables");
             fs::create_symlink("../USER.BBS", dir / "tables" / "current.dbf");
             fs::create_symlink("tables/current.dbf", dir / "USERLOG.DBF");
         }},
        {"a link by its full path to USER.BBS",
         [](const ScratchDir& dir) { fs::create_symlink(dir / "USER.BBS", dir / "USERLOG.DBF"); }},
        {"a link to QUILMET.CFG, the configuration named quilmet.cfg",
         [](const ScratchDir& dir) {
             fs::rename(dir / "QUILMET.CFG", dir / "quilmet.cfg");
             fs::create_symlink("QUILMET.CFG", dir / "USERLOG.DBF");
         }},
        {"a link to another spelling of UL_BLANK.DBF", symlinkTo("Ul_Blank.Dbf")},
        // The other way round: USER.BBS is the previous table under a second name.
        {"USER.BBS a link to USERLOG.DBF",
         [](const ScratchDir& dir) {
             fs::rename(dir / "USER.BBS", dir / "USERLOG.DBF");
             fs::create_symlink("USERLOG.DBF", dir / "USER.BBS");
         }},
    };
    for (const auto& link : quilmet::testing::kLinksOntoInputs)
        cases.push_back({link.name, link.place});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        PlaceInputs(dir, Users(3));
        dir.Write("QUILMET.CFG", "; the sysop's own settings\r\nTIME_LIMIT=90\r\n");
        c.place(dir);
        // Every entry, and what it holds or points to.
        auto snapshot = [&dir] {
            std::vector<std::pair<std::string, std::string>> entries;
            for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
                const std::string name = fs::relative(entry.path(), dir.path()).string();
                entries.emplace_back(name, entry.is_symlink()
                                               ? "-> " + fs::read_symlink(entry.path()).string()
                                           : entry.is_regular_file() ? dir.Read(name)
                                                                     : "(directory)");
            }
            std::sort(entries.begin(), entries.end());
            return entries;
        };
        const auto before = snapshot();

        const RunResult result = RunQuilmet(dir);

        EXPECT_EQ(result.exitCode, 4) << result.out << result.err;
        EXPECT_TRUE(ShowsStatus(result.out, "<< ERROR >> File access denied: USERLOG.DBF"));
        EXPECT_EQ(result.err, StandardErrorLine("File access denied: USERLOG.DBF", dir));
        EXPECT_TRUE(snapshot() == before) << "an input, a link or the directory changed";
    }
}

// The operator's stop while the records are written: the run is held the
// moment it has written anything (the new table has no name to watch for),
// the stop is sent, and the run goes on until its next poll of the keyboard
// and signals.
TEST_F(OutputRunTest, AbortWhileWritingKeepsThePreviousTable) {
    constexpr int kUsers = 50000;  // far more than are written before the hold
    ScratchDir dir;
    PlaceInputs(dir, Users(kUsers));
    dir.Write("USERLOG.DBF", PreviousTable());
    const std::vector<std::string> before = dir.Names();

    quilmet::testing::RunningQuilmet running = quilmet::testing::StartQuilmet(dir);
    ASSERT_TRUE(quilmet::testing::HoldOnceTheTableIsBegun(running));
    ASSERT_EQ(::kill(running.pid, SIGTERM), 0) << std::strerror(errno);
    ASSERT_EQ(::kill(running.pid, SIGCONT), 0) << std::strerror(errno);

    const RunResult result = quilmet::testing::FinishQuilmet(running);

    EXPECT_EQ(result.exitCode, 9) << result.out;
    EXPECT_EQ(ScreenRow(result.out, 20), WindowRow("Abort requested by user......"));
    EXPECT_EQ(result.err, "quilmet: Abort requested by user......\n");
    EXPECT_EQ(dir.Names(), before) << "no temporary file may stay";
    EXPECT_TRUE(dir.Read("USERLOG.DBF") == PreviousTable()) << "previous table changed";
}

// ------------------------------------------------------------------ a full disk

// Leaves exactly `bytes` free on the file system of `directory`, by filling
// it with `padding.bin`; false when that cannot be done.
bool LeaveFree(const fs::path& directory, std::uint64_t bytes) {
    auto free = [&] {
        struct statvfs status {};
        if (::statvfs(directory.c_str(), &status) != 0) return std::uint64_t{0};
        return static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
    };
    const std::uint64_t before = free();
    if (before < bytes) return false;
    std::ofstream padding(directory / "padding.bin", std::ios::binary);
    const std::string block(4096, '\0');
    for (std::uint64_t left = before - bytes; left > 0;) {
        const std::uint64_t part = left < block.size() ? left : block.size();
        padding.write(block.data(), static_cast<std::streamsize>(part));
        left -= part;
    }
    padding.close();
    return padding.good() && free() == bytes;
}

// What a run on a small disk left: its result and its directory.
struct SmallDiskRun {
    RunResult result;
    std::string directory;  // the run's, as the program names it
    std::vector<std::string> namesBefore;
    std::vector<std::string> namesAfter;
    std::string table;
};

// Runs the exporter in a directory of its own on a 1 MiB tmpfs with only
// `free` bytes left on it, and `users` users, a previous table and the blank
// table `blank` (empty: the shipped one) in it. The tmpfs is mounted in a
// mount namespace of the test's own, so that an ordinary user may run this too.
::testing::AssertionResult RunOnSmallDisk(int users, std::uint64_t free, SmallDiskRun& run,
                                          const std::string& blank = "") {
    ScratchDir disk;     // the tmpfs is mounted over it, in the namespace only
    ScratchDir results;  // what the run left, written from inside the namespace
    run.directory = quilmet::testing::DirectoryAsShown(disk);
    const quilmet::testing::PrivateMountRun mounted = quilmet::testing::RunWithPrivateMounts([&] {
        if (::mount("tmpfs", disk.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "size=1m,mode=0700") != 0) {
            return 10;
        }
        PlaceInputs(disk, Users(users));
        if (!blank.empty()) disk.Write("UL_BLANK.DBF", blank);
        disk.Write("USERLOG.DBF", PreviousTable());
        if (!LeaveFree(disk.path(), free)) return 11;
        std::string before;
        for (const std::string& name : disk.Names()) before += name + "\n";
        const RunResult result = RunQuilmet(disk);
        std::string after;
        for (const std::string& name : disk.Names()) after += name + "\n";
        results.Write("exit", std::to_string(result.exitCode));
        results.Write("out", result.out);
        results.Write("err", result.err);
        results.Write("before", before);
        results.Write("after", after);
        results.Write("table", disk.Read("USERLOG.DBF"));
        return 0;
    });
    if (!mounted.entered) return ::testing::AssertionFailure() << mounted.why;
    switch (mounted.status) {
        case 0: break;
        case 10: return ::testing::AssertionFailure() << "cannot mount a tmpfs in the namespace";
        case 11: return ::testing::AssertionFailure() << "cannot leave " << free << " bytes free";
        default:
            return ::testing::AssertionFailure()
                   << "the run on the small disk ended with " << mounted.status;
    }
    auto lines = [](const std::string& text) {
        std::vector<std::string> names;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) names.push_back(line);
        return names;
    };
    run.result.exitCode = std::stoi(results.Read("exit"));
    run.result.out = results.Read("out");
    run.result.err = results.Read("err");
    run.namesBefore = lines(results.Read("before"));
    run.namesAfter = lines(results.Read("after"));
    run.table = results.Read("table");
    return ::testing::AssertionSuccess();
}

TEST_F(OutputRunTest, FullDiskKeepsThePreviousTable) {
    // The shipped blank table with one header byte changed: a wrong byte sum.
    std::string badSum = quilmet::testing::ShippedTemplate();
    ASSERT_EQ(badSum.size(), kTemplateSize);
    badSum[100] = static_cast<char>(badSum[100] + 1);
    struct Case {
        const char* name;
        std::uint64_t free;  // bytes left on the disk, whole pages
        int users;
        bool beforeLastRecord;  // the failure shows while records are written
        bool atTheHeader;       // the header's own write fails
        std::string blank;      // the template; empty: the shipped one
    };
    const Case cases[] = {
        {"no room even for the header", 0, 200, true, true, ""},
        {"room for the header and a few records", 8192, 200, true, false, ""},
        {"no room, a table of three records", 0, 3, false, true, ""},
        // The header is written, and found not to fit, before its byte sum
        // is judged: as an unbuffered write of it would have been.
        {"no room, a template of a wrong byte sum", 0, 200, true, true, badSum},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallDiskRun run;
        const ::testing::AssertionResult ran = RunOnSmallDisk(c.users, c.free, run, c.blank);
        if (!ran && ::geteuid() != 0)
            GTEST_SKIP() << "no private tmpfs for an ordinary user: " << ran.message();
        ASSERT_TRUE(ran);

        EXPECT_EQ(run.result.exitCode, 4);
        EXPECT_TRUE(ShowsStatus(run.result.out, "<< ERROR >> The disk seems to be full!!"));
        // Row 20 as it stands; the line of a nightly job's log says which disk.
        EXPECT_EQ(run.result.err,
                  "quilmet: The disk seems to be full!! (in " + run.directory + ")\n");
        if (c.beforeLastRecord) {
            EXPECT_NE(ScreenRow(run.result.out, 16),
                      WindowRow("Currently converting record # " + std::to_string(c.users)));
        }
        if (c.atTheHeader) {
            // Neither the user count nor the progress lines were shown yet.
            EXPECT_EQ(ScreenRow(run.result.out, 12), WindowRow("")) << run.result.out;
            EXPECT_EQ(ScreenRow(run.result.out, 16), WindowRow("")) << run.result.out;
        }
        EXPECT_EQ(run.namesAfter, run.namesBefore) << "no temporary file may stay";
        EXPECT_TRUE(run.table == PreviousTable()) << "previous table changed";
    }
}

// A table whose owner may not write it is read-only, as a table with the
// DOS read-only attribute is: refused for every user, root too, who could
// open it for writing all the same (in CI the tests run as root).
TEST_F(OutputRunTest, ReadOnlyTableIsRefusedForEveryUser) {
    for (const mode_t mode : {0444, 0400, 0464, 0555}) {
        SCOPED_TRACE("mode " + Octal(mode));
        ScratchDir dir;
        PlaceInputs(dir, Users(2));
        dir.Write("USERLOG.DBF", PreviousTable());
        ASSERT_EQ(::chmod((dir / "USERLOG.DBF").c_str(), mode), 0);
        const std::vector<std::string> before = dir.Names();

        const RunResult result = RunQuilmet(dir);

        EXPECT_EQ(result.exitCode, 4) << result.out << result.err;
        EXPECT_TRUE(ShowsStatus(result.out, "<< ERROR >> File access denied: USERLOG.DBF"));
        EXPECT_EQ(result.err, StandardErrorLine("File access denied: USERLOG.DBF", dir));
        EXPECT_EQ(dir.Names(), before);
        EXPECT_TRUE(dir.Read("USERLOG.DBF") == PreviousTable()) << "previous table changed";
        EXPECT_EQ(ModeOf(dir / "USERLOG.DBF"), Octal(mode));
    }
}

// The new table takes one name's place; another hard link to the old table
// keeps the old table, and the run says so, as a check does beforehand.
TEST_F(OutputRunTest, OtherHardLinksKeepThePreviousTableAndAreTold) {
    for (const int links : {2, 3}) {
        SCOPED_TRACE(std::to_string(links) + " links");
        ScratchDir dir;
        PlaceInputs(dir, Users(2));
        dir.Write("USERLOG.DBF", PreviousTable());
        for (int other = 1; other < links; ++other) {
            fs::create_hard_link(dir / "USERLOG.DBF",
                                 dir / ("copy" + std::to_string(other) + ".dbf"));
        }

        RunOptions checkOptions;
        checkOptions.arguments = {"--check"};
        const RunResult check = RunQuilmet(dir, checkOptions);
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
        EXPECT_NE(check.out.find("\nUSERLOG.DBF has " + std::to_string(links) +
                                 " links; a run's table takes the place of this name only\n"),
                  std::string::npos)
            << check.out;

        const RunResult result = RunQuilmet(dir);

        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        EXPECT_EQ(result.err, "quilmet: USERLOG.DBF had " + std::to_string(links) +
                                  " links; the other names keep the previous table\n");
        ExpectTable(dir.Read("USERLOG.DBF"), shipped, {1, 2});
        for (int other = 1; other < links; ++other) {
            EXPECT_TRUE(dir.Read("copy" + std::to_string(other) + ".dbf") == PreviousTable());
        }
    }
}

// A file-size limit (ulimit -f in a shell profile, LimitFSIZE= of a
// service) makes the write past it fail as a full disk does, instead of
// the signal that would kill the run without a word.
TEST_F(OutputRunTest, FileSizeLimitIsAFullDisk) {
    const struct {
        const char* name;
        int blocks;  // the limit, in the shell's blocks of 512 bytes
    } cases[] = {
        {"no room for a single byte", 0},
        {"room for the header, not the records", 10},
        {"room for some of the records", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        PlaceInputs(dir, Users(300));
        dir.Write("USERLOG.DBF", PreviousTable());
        const std::vector<std::string> before = dir.Names();
        RunOptions options;
        options.launcher = {"/bin/sh", "-c",
                            "ulimit -f " + std::to_string(c.blocks) + " && exec \"$0\" \"$@\""};

        const RunResult result = RunQuilmet(dir, options);

        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exitCode, 4) << result.out << result.err;
        EXPECT_TRUE(ShowsStatus(result.out, "<< ERROR >> The disk seems to be full!!"))
            << result.out;
        EXPECT_EQ(result.err, StandardErrorLine("The disk seems to be full!!", dir));
        EXPECT_EQ(dir.Names(), before) << "no temporary file may stay";
        EXPECT_TRUE(dir.Read("USERLOG.DBF") == PreviousTable()) << "previous table changed";
    }
}

// ------------------------------------------------------------------ --check against the run

// quilmet --check, then the run, in the same directory: what each told, and
// whether the check left every entry as it was.
struct CheckedThenRun {
    RunResult check;
    RunResult run;
    bool checkWroteNothing = false;
};

// Every entry below `directory`, with what it holds or points to.
std::vector<std::pair<std::string, std::string>> Snapshot(const fs::path& directory) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        const std::string name = fs::relative(entry.path(), directory).string();
        std::string what = "(other)";
        if (entry.is_symlink()) {
            what = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            what = std::string(std::istreambuf_iterator<char>(in), {});
        } else if (entry.is_directory()) {
            what = "(directory)";
        }
        entries.emplace_back(name, what);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

CheckedThenRun CheckThenRun(const ScratchDir& dir, RunOptions options = {}) {
    CheckedThenRun both;
    const auto before = Snapshot(dir.path());
    RunOptions check = options;
    check.arguments.insert(check.arguments.begin(), "--check");
    both.check = RunQuilmet(dir, check);
    both.checkWroteNothing = Snapshot(dir.path()) == before;
    both.run = RunQuilmet(dir, options);
    return both;
}

// The check ends as the run does: the run's exit code, its message as the
// check's last line, and the standard-error line the run writes.
void ExpectCheckTellsTheRun(const CheckedThenRun& both, int exitCode, const std::string& message) {
    EXPECT_EQ(both.run.exitCode, exitCode) << both.run.out << both.run.err;
    EXPECT_TRUE(ShowsStatus(both.run.out, "<< ERROR >> " + message)) << both.run.out;
    EXPECT_EQ(both.check.exitCode, both.run.exitCode) << both.check.out;
    const std::string last = "A run would end with exit code " + std::to_string(exitCode) +
                             ": << ERROR >> " + message + "\n";
    const std::string& out = both.check.out;
    EXPECT_TRUE(out.size() >= last.size() &&
                out.compare(out.size() - last.size(), last.size(), last) == 0)
        << out;
    EXPECT_EQ(both.check.err, both.run.err);
    EXPECT_TRUE(both.checkWroteNothing) << "the check changed the directory";
}

TEST_F(OutputRunTest, CheckRefusesWhatTheRunRefusesOfTheTable) {
    const std::string denied = "File access denied: USERLOG.DBF";
    struct Case {
        const char* name;
        std::function<void(const ScratchDir&)> place;
    };
    // These, and every kind of link onto an input.
    std::vector<Case> cases = {
        {"a FIFO",
         [](const ScratchDir& dir) {
             ASSERT_EQ(::mkfifo((dir / "USERLOG.DBF").c_str(), 0600), 0);
         }},
        {"a directory", [](const ScratchDir& dir) { fs::create_directory(dir / "USERLOG.DBF"); }},
        {"a link to /dev/null",
         [](const ScratchDir& dir) { fs::create_symlink("/dev/null", dir / "USERLOG.DBF"); }},
        {"a read-only table",
         [](const ScratchDir& dir) {
             dir.Write("USERLOG.DBF", PreviousTable());
             ASSERT_EQ(::chmod((dir / "USERLOG.DBF").c_str(), 0444), 0);
         }},
    };
    for (const auto& link : quilmet::testing::kLinksOntoInputs)
        cases.push_back({link.name, link.place});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        PlaceInputs(dir, Users(3));
        c.place(dir);
        ExpectCheckTellsTheRun(CheckThenRun(dir), 4, denied);
    }
}

// The directory's own answers: one the user may not write, a read-only
// mount, too little room for the table.
TEST_F(OutputRunTest, CheckRefusesWhatTheRunRefusesOfTheTablesDirectory) {
    {
        SCOPED_TRACE("a directory the user may not write");
        ScratchDir dir;
        PlaceInputs(dir, Users(3));
        ASSERT_TRUE(HandOverToUnprivilegedUser(dir));
        ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
        RunOptions options;
        quilmet::testing::RunAsUnprivilegedUser(options);
        const CheckedThenRun both = CheckThenRun(dir, options);
        ::chmod(dir.path().c_str(), 0755);
        ExpectCheckTellsTheRun(both, 4, "File access denied: USERLOG.DBF");
    }
    const struct {
        const char* name;
        bool readOnly;
        std::uint64_t free;  // bytes left on the disk
        const char* message;
    } cases[] = {
        {"a read-only mount", true, 0, "File access denied: USERLOG.DBF"},
        {"room for a part of the table", false, 8192, "The disk seems to be full!!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir disk;     // the tmpfs is mounted over it, in the namespace only
        ScratchDir results;  // what the runs told, written from inside the namespace
        const quilmet::testing::PrivateMountRun mounted =
            quilmet::testing::RunWithPrivateMounts([&] {
                if (::mount("tmpfs", disk.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                            "size=1m,mode=0700") != 0) {
                    return 10;
                }
                PlaceInputs(disk, Users(200));
                if (!c.readOnly && !LeaveFree(disk.path(), c.free)) return 11;
                if (c.readOnly && ::mount("tmpfs", disk.path().c_str(), "tmpfs",
                                          MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
                    return 12;
                }
                const CheckedThenRun both = CheckThenRun(disk);
                results.Write("check.exit", std::to_string(both.check.exitCode));
                results.Write("check.out", both.check.out);
                results.Write("check.err", both.check.err);
                results.Write("run.exit", std::to_string(both.run.exitCode));
                results.Write("run.out", both.run.out);
                results.Write("run.err", both.run.err);
                results.Write("untouched", both.checkWroteNothing ? "yes" : "no");
                return 0;
            });
        if (!mounted.entered && ::geteuid() != 0)
            GTEST_SKIP() << "no private tmpfs for an ordinary user: " << mounted.why;
        ASSERT_TRUE(mounted.entered) << mounted.why;
        ASSERT_EQ(mounted.status, 0)
            << "10: no tmpfs, 11: no room to leave, 12: no read-only remount";
        CheckedThenRun both;
        both.check.exitCode = std::stoi(results.Read("check.exit"));
        both.check.out = results.Read("check.out");
        both.check.err = results.Read("check.err");
        both.run.exitCode = std::stoi(results.Read("run.exit"));
        both.run.out = results.Read("run.out");
        both.run.err = results.Read("run.err");
        both.checkWroteNothing = results.Read("untouched") == "yes";
        ExpectCheckTellsTheRun(both, 4, c.message);
    }
}

// The CSV and JSON Lines files beside the table on a disk that holds the
// table but not all three: the check foresees it, naming a file, the run
// ends with a full disk of one of them and leaves nothing; with the room,
// both succeed.
TEST_F(OutputRunTest, CheckForeseesTheRoomOfTheFilesBesideTheTable) {
    const struct {
        const char* name;
        std::uint64_t free;  // bytes left on the disk; 0: all of it
        int exitCode;
    } cases[] = {
        {"room for the table alone", 256 * 1024, 4},
        {"room for all three", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir disk;
        ScratchDir results;
        const quilmet::testing::PrivateMountRun mounted =
            quilmet::testing::RunWithPrivateMounts([&] {
                if (::mount("tmpfs", disk.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                            "size=1m,mode=0700") != 0) {
                    return 10;
                }
                PlaceInputs(disk, Users(200));
                if (c.free != 0 && !LeaveFree(disk.path(), c.free)) return 11;
                RunOptions options;
                options.arguments = {"--csv=users.csv", "--json=users.jsonl"};
                const auto before = disk.Names();
                const CheckedThenRun both = CheckThenRun(disk, options);
                results.Write("check.exit", std::to_string(both.check.exitCode));
                results.Write("check.out", both.check.out);
                results.Write("run.exit", std::to_string(both.run.exitCode));
                results.Write("run.out", both.run.out);
                results.Write("run.err", both.run.err);
                results.Write("untouched", both.checkWroteNothing ? "yes" : "no");
                results.Write("left", disk.Names() == before ? "nothing" : "files");
                return 0;
            });
        if (!mounted.entered && ::geteuid() != 0)
            GTEST_SKIP() << "no private tmpfs for an ordinary user: " << mounted.why;
        ASSERT_TRUE(mounted.entered) << mounted.why;
        ASSERT_EQ(mounted.status, 0) << "10: no tmpfs, 11: no room to leave";
        const std::string checkOut = results.Read("check.out");
        const std::string runOut = results.Read("run.out");
        EXPECT_EQ(std::stoi(results.Read("check.exit")), c.exitCode) << checkOut;
        EXPECT_EQ(std::stoi(results.Read("run.exit")), c.exitCode) << runOut;
        EXPECT_EQ(results.Read("untouched"), "yes") << "the check changed the directory";
        if (c.exitCode == 0) {
            EXPECT_NE(checkOut.find("A run would write 200 records to USERLOG.DBF, as CSV to "
                                    "users.csv ("),
                      std::string::npos)
                << checkOut;
            continue;
        }
        EXPECT_NE(checkOut.find("A run would end with exit code 4: << ERROR >> The disk seems to "
                                "be full!! (users.csv)\n"),
                  std::string::npos)
            << checkOut;
        bool full = false;
        for (const char* message :
             {"The disk seems to be full!!", "The disk seems to be full!! (users.csv)",
              "The disk seems to be full!! (users.jsonl)"}) {
            full = full || ShowsStatus(runOut, std::string("<< ERROR >> ") + message);
        }
        EXPECT_TRUE(full) << runOut;
        EXPECT_EQ(results.Read("left"), "nothing") << "a file stayed or was made";
    }
}

// ------------------------------------------------------------------ an ordinary user

// The inputs are only read, so read-only ones are read like any other; the
// table is written, so the rights to write it and its directory count.
TEST_F(OutputRunTest, FileRightsOfAnOrdinaryUser) {
    struct Case {
        const char* name;
        mode_t table;  // mode of the previous USERLOG.DBF; 0: none
        mode_t blank;  // mode of the template
        mode_t users;  // mode of the user file
        mode_t directory;
        int exitCode;
        const char* message;
    };
    const char* const kTwoRecords = "No Errors: a total of 2 records were output";
    const Case cases[] = {
        {"everything writable: the run succeeds", 0640, 0644, 0644, 0755, 0, kTwoRecords},
        {"a read-only template, no table", 0, 0444, 0644, 0755, 0, kTwoRecords},
        {"a read-only user file, no table", 0, 0644, 0444, 0755, 0, kTwoRecords},
        {"read-only inputs readable by their owner only, a table", 0640, 0400, 0400, 0755, 0,
         kTwoRecords},
        {"a template that may not be read", 0, 0200, 0644, 0755, 4,
         "<< ERROR >> File access denied: UL_BLANK.DBF"},
        {"a user file that may not be read", 0, 0644, 0200, 0755, 4,
         "<< ERROR >> File access denied: USER.BBS"},
        {"a read-only table", 0444, 0644, 0644, 0755, 4,
         "<< ERROR >> File access denied: USERLOG.DBF"},
        {"a read-only directory, no table", 0, 0644, 0644, 0555, 4,
         "<< ERROR >> File access denied: USERLOG.DBF"},
        // The new table cannot be made beside a table that could be written.
        {"a read-only directory, a writable table", 0640, 0644, 0644, 0555, 4,
         "<< ERROR >> File access denied: USERLOG.DBF"},
    };
    const std::string users = Users(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        PlaceInputs(dir, users);
        if (c.table != 0) dir.Write("USERLOG.DBF", PreviousTable());
        ASSERT_TRUE(HandOverToUnprivilegedUser(dir));
        ASSERT_EQ(::chmod((dir / "UL_BLANK.DBF").c_str(), c.blank), 0);
        ASSERT_EQ(::chmod((dir / "USER.BBS").c_str(), c.users), 0);
        if (c.table != 0) {
            ASSERT_EQ(::chmod((dir / "USERLOG.DBF").c_str(), c.table), 0);
        }
        ASSERT_EQ(::chmod(dir.path().c_str(), c.directory), 0);
        const std::vector<std::string> before = dir.Names();
        RunOptions options;
        quilmet::testing::RunAsUnprivilegedUser(options);

        const RunResult result = RunQuilmet(dir, options);
        ::chmod(dir.path().c_str(), 0755);  // so that the directory can go

        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        EXPECT_TRUE(ShowsStatus(result.out, c.message));
        EXPECT_EQ(result.err, c.exitCode == 0 ? "" : StandardErrorLine(c.message, dir));
        EXPECT_EQ(ModeOf(dir / "UL_BLANK.DBF"), Octal(c.blank));
        EXPECT_EQ(ModeOf(dir / "USER.BBS"), Octal(c.users));
        // Readable again, for the test's own look (an ordinary user's test
        // may not read what it made unreadable).
        ::chmod((dir / "UL_BLANK.DBF").c_str(), 0644);
        ::chmod((dir / "USER.BBS").c_str(), 0644);
        EXPECT_TRUE(dir.Read("UL_BLANK.DBF") == shipped) << "the template changed";
        EXPECT_TRUE(dir.Read("USER.BBS") == users) << "the user file changed";
        if (c.exitCode == 0) {
            ExpectTable(dir.Read("USERLOG.DBF"), shipped, {1, 2});
            EXPECT_EQ(ModeOf(dir / "USERLOG.DBF"), Octal(c.table != 0 ? c.table : 0600));
            EXPECT_EQ(dir.Names(), NamesWith({"USERLOG.DBF"}));
            continue;
        }
        EXPECT_EQ(dir.Names(), before) << "no table may appear and no temporary file stay";
        if (c.table != 0) {
            EXPECT_TRUE(dir.Read("USERLOG.DBF") == PreviousTable()) << "previous table changed";
            EXPECT_EQ(ModeOf(dir / "USERLOG.DBF"), Octal(c.table));
        }
    }
}

}  // namespace
