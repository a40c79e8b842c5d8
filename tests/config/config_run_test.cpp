// QUILMET.CFG end to end: the binary in a scratch directory, its screen read
// back from the text form, its records from USERLOG.DBF.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "board.h"
#include "run_quilmet.h"
#include "screen_text.h"

namespace {

namespace fs = std::filesystem;
using quilmet::testing::RunQuilmet;
using quilmet::testing::RunResult;
using quilmet::testing::ScratchDir;
using quilmet::testing::ScreenRow;
using quilmet::testing::SourceRoot;
using namespace std::string_literals;

using quilmet::testing::kDbfRecordSize;
using quilmet::testing::kHeaderSize;
using quilmet::testing::kPrivilegeByte;
using quilmet::testing::TextAt;
// One user for each privilege index, 0 to 11, so that every entry of the privilege map shows up in
// one record.
constexpr int kUsers = 12;

// Builds the long files that push a faulty line past the 16-bit line numbers.
std::string Repeated(std::string_view text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) repeated += text;
    return repeated;
}

// substr shortens the count to what is there, so a text shorter than the prefix compares unequal
// and needs no check of its own.
bool StartsWith(const std::string& text, std::string_view prefix) {
    return std::string_view(text).substr(0, prefix.size()) == prefix;
}

// Twelve users whose privilege bytes give the privilege indexes 0 to 11, in
// that order: 12 and above map to 0 (a twit's -2 is stored as 254), 0 to 8
// to one more, 10 and 11 stay.
std::string UsersCoveringEveryIndex() {
    // User 1 has 254 and so index 0, user 2 has 0 and index 1, up to user 10 with 8 and index 9;
    // users 11 and 12 have 10 and 11. User n thus has index n - 1, which PrivValues and the
    // expected lists rely on. Reordering these bytes would shift the expected values.
    const unsigned char privilegeBytes[kUsers] = {254, 0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11};
    std::vector<quilmet::testing::UserBytes> patches;
    for (int user = 1; user <= kUsers; ++user) {
        patches.push_back(
            {user, kPrivilegeByte, std::string(1, static_cast<char>(privilegeBytes[user - 1]))});
    }
    return quilmet::testing::Users(kUsers, patches);
}

// Where a field lies in a table record: position counts bytes from the start of the record, and
// width is the number of characters stored.
struct FieldPlace {
    const char* name;
    std::size_t position;
    std::size_t width;
};

// The record fields the configuration feeds.
const FieldPlace kConfiguredFields[] = {
    {"lineFeeds", 124, 1}, {"classCodes", 128, 6}, {"timeLimit", 152, 3}, {"dlLimit", 324, 10},
    {"callLimit", 334, 3}, {"minsLimit", 340, 5},  {"multLogin", 459, 1}, {"mepStyle", 464, 1},
    {"mepPoint", 465, 1},  {"mepPrompt", 467, 1},
};
// Kept apart from kConfiguredFields, because it depends on the user's privilege index and
// ConfiguredFields demands the same text in every record.
constexpr FieldPlace kPrivValue{"privValue", 99, 3};

using Fields = std::map<std::string, std::string>;

// What the table holds when the configuration changes nothing. Numbers are right-aligned to the
// field's width, so 60 in three characters is " 60". The s suffix is needed for classCodes:
// without it the string would end at the first zero byte and be empty instead of six bytes long.
const Fields kStartUpFields = {
    {"lineFeeds", "T"},   {"classCodes", "\0\0\0\0\0\0"s},
    {"timeLimit", " 60"}, {"dlLimit", "         0"},
    {"callLimit", "  0"}, {"minsLimit", "    0"},
    {"multLogin", "F"},   {"mepStyle", "1"},
    {"mepPoint", "1"},    {"mepPrompt", "T"},
};

// Users count from 1, so user 1's record starts right behind the header and user 3's two records
// further on. A table too short for the record gives a marker text, which fails the comparison and
// names the user, where substr could throw.
std::string FieldOf(const std::string& dbf, int user, const FieldPlace& field) {
    const std::size_t start = kHeaderSize + kDbfRecordSize * static_cast<std::size_t>(user - 1);
    if (dbf.size() < start + kDbfRecordSize) return "<no record " + std::to_string(user) + ">";
    return dbf.substr(start + field.position, field.width);
}

// The configured fields of user 1, checked to be the same in every record.
Fields ConfiguredFields(const std::string& dbf) {
    // Takes user 1 as the pattern and compares users 2 to 12 with it, so the caller can check one
    // set of fields and still have all twelve records covered.
    Fields fields;
    for (const FieldPlace& field : kConfiguredFields) {
        fields[field.name] = FieldOf(dbf, 1, field);
        for (int user = 2; user <= kUsers; ++user) {
            // Must stay an EXPECT: the ASSERT macros return without a value and do not compile in
            // a function that returns one.
            EXPECT_EQ(FieldOf(dbf, user, field), fields[field.name])
                << field.name << " of user " << user;
        }
    }
    return fields;
}

// privValue of the users with privilege index 0 to 11.
std::vector<std::string> PrivValues(const std::string& dbf) {
    // The place in the result is the privilege index, since user n has index n - 1: values[5] is
    // what PRIV05 set.
    std::vector<std::string> values;
    for (int user = 1; user <= kUsers; ++user) values.push_back(FieldOf(dbf, user, kPrivValue));
    return values;
}

// The map starts with twelve zeros, and a 0 in a field of three characters is "  0".
const std::vector<std::string> kAllPrivZero(kUsers, "  0");

// Holds no state between runs. Each test or call of RunToTheEnd has its own scratch directory, so
// no table or configuration of one run is there to be found by the next.
class ConfigRunTest : public ::testing::Test {
   protected:
    // A valid template and the twelve users; the configuration is the test's.
    void PlaceInputs(const ScratchDir& dir) {
        quilmet::testing::PlaceShippedTemplate(dir);
        dir.Write("USER.BBS", UsersCoveringEveryIndex());
    }

    // Runs with the given configuration, expecting a normal end over all
    // twelve users; returns USERLOG.DBF.
    std::string RunToTheEnd(std::string_view config, std::string_view configName = "QUILMET.CFG") {
        // Local to the call, which is why the table is returned as its bytes and not as a path.
        ScratchDir dir;
        PlaceInputs(dir);
        dir.Write(configName, config);
        const RunResult result = RunQuilmet(dir);
        // An EXPECT, so the function goes on and the caller's comparisons are reported too; the
        // run's output is printed to explain the failure.
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        // Nothing on standard error but the lines not applied as written.
        for (std::size_t at = 0; at < result.err.size(); at = result.err.find('\n', at) + 1) {
            EXPECT_TRUE(StartsWith(result.err.substr(at), "quilmet: QUILMET.CFG line "))
                << result.err;
        }
        EXPECT_TRUE(
            StartsWith(TextAt(result.out, 13, 20), "No Errors: a total of 12 records were output"))
            << result.out;
        return dir.Read("USERLOG.DBF");
    }
};

// With no other file present either, several things are missing at once; the same message in both
// passes shows that the configuration is looked for before the template and the user file.
TEST_F(ConfigRunTest, MissingConfigurationIsReportedFirstAndCreatesNothing) {
    for (bool withInputs : {false, true}) {
        SCOPED_TRACE(withInputs ? "template and user file present" : "no other file either");
        ScratchDir dir;
        if (withInputs) PlaceInputs(dir);
        const std::vector<std::string> before = dir.Names();

        const RunResult result = RunQuilmet(dir);
        EXPECT_EQ(result.exitCode, 1);
        // The comparison covers the 45 characters of the message, 12 for the error mark, 20 for
        // the words and 13 for the quoted name, and leaves out what follows on the row.
        EXPECT_EQ(TextAt(result.out, 13, 20).substr(0, 45),
                  "<< ERROR >> Unable to find file \"QUILMET.CFG\"");
        // Neither an empty table nor any other new file may be left behind.
        EXPECT_EQ(dir.Names(), before);
    }
}

// Exit code 3 belongs to a line without an equal sign. Each case plants one such line and checks
// the number on the screen and on standard error, and that the run stopped before it created a
// file.
TEST_F(ConfigRunTest, MalformedLineEndsTheRunWithItsNumber) {
    struct Case {
        const char* name;
        std::string config;
        int line;
    };
    // A line keeps its first 128 characters, so an equal sign behind 130 times X is never seen.
    // The comment of 201 characters must still count as one line, or the faulty line would not be
    // number 3. For the large numbers, a 16-bit counter would show 100,000 as 100,000 - 65,536 =
    // 34,464.
    const Case cases[] = {
        {"after an empty and a comment line", "\r\n;comment\r\nNO EQUAL SIGN\r\nTIME_LIMIT=30\r\n",
         3},
        {"blanks only", "TIME_LIMIT=30\r\n   \r\n", 2},
        {"blanks before the comment", "  ; comment\r\n", 1},
        {"= beyond character 128, after a long comment",
         std::string(";")
             .append(200, 'c')
             .append("\r\nTIME_LIMIT=30\r\n")
             .append(130, 'X')
             .append("=1\r\n"),
         3},
        {"LF endings, the third line without =", "A=1\n;comment\nNO EQUAL SIGN\nB=2\n", 3},
        {"LF endings: the = lies beyond 128 characters",
         std::string("TIME_LIMIT=30\n").append(130, 'X').append("=1\nTIME_LIMIT=30\n"), 2},
        // Lines are counted in 32 bits: past 32,767 and past 65,535 too.
        {"line 32,768", Repeated("; comment\r\n", 32767) + "NO EQUAL SIGN\r\n", 32768},
        {"line 65,537", Repeated("\r\n", 65536) + "NO EQUAL SIGN\r\n", 65537},
        {"line 100,000", Repeated("TIME_LIMIT=30\r\n", 99999) + "NO EQUAL SIGN\r\n", 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        PlaceInputs(dir);
        dir.Write("QUILMET.CFG", c.config);
        // Listed after the inputs and the configuration are written, so that any difference later
        // on is the run's doing.
        const std::vector<std::string> before = dir.Names();

        const RunResult result = RunQuilmet(dir);
        EXPECT_EQ(result.exitCode, 3);
        const std::string message = "<< ERROR >> Config file error at line " +
                                    std::to_string(c.line) + ", missing equal sign";
        // Cut to the length of the message, because the row goes on behind it and the line number
        // varies from one digit to six.
        EXPECT_EQ(TextAt(result.out, 13, 20).substr(0, message.size()), message) << result.out;
        // The failure comes last, behind the lines not applied as written.
        const std::string failure = quilmet::testing::StandardErrorLine(message, dir);
        // Stops the test here if the output is too short; the subtraction below would wrap around
        // to a huge position and substr would throw.
        ASSERT_GE(result.err.size(), failure.size()) << result.err;
        EXPECT_EQ(result.err.substr(result.err.size() - failure.size()), failure);
        EXPECT_EQ(dir.Names(), before) << "no output file may be created";
    }
}

// Follows the values all the way: from the bytes of the configuration file through the run into
// the fields of the table. Each case names only what differs from the start-up fields, and the
// rest is compared as well.
TEST_F(ConfigRunTest, ConfiguredValuesReachEveryRecord) {
    struct Case {
        const char* name;
        std::string config;
        Fields changed;  // the fields that differ from the start-up values
        // By privilege index, in the order in which PrivValues returns them.
        std::vector<std::string> privValues;
        // A default, so that only the row about the lower-case name has to give one.
        const char* fileName = "QUILMET.CFG";
    };
    // In the row of long lines, TIME_LIMIT=30 and 120 blanks make 133 characters, so the line is
    // cut at 128, before its semicolon. The value is then 30 with blanks behind it, which is no
    // number and counts as 0. In the Ctrl-Z row the text behind the mark has no equal sign, so the
    // normal end shows that reading stopped there. The last line of the row with every key has no
    // line end and must still count.
    const Case cases[] = {
        {"zero bytes", "", {}, kAllPrivZero},
        {"comments and empty lines only",
         "\r\n;PRIV01=5\r\n\r\n; TIME_LIMIT=30\r\n;\r\n",
         {},
         kAllPrivZero},
        {"out-of-range PRIV and CLS indexes",
         "PRIV12=5\r\nPRIV-1=6\r\nPRIV99=7\r\nPRIV$C=8\r\nCLS0=65\r\nCLS7=66\r\nCLS9=67\r\n"
         "CLS=68\r\nCLSX=69\r\n",
         {},
         kAllPrivZero},
        {"every key",
         "PRIV00=7\r\nPRIV1=11\r\nPRIV05=55\r\nPRIV10=100\r\nPRIV$B=111\r\nCFG_LFEED=N\r\n"
         "CLS1=65\r\nCLS6=90\r\nTIME_LIMIT=300\r\nDL_LIMIT=65536\r\nCALL_LIMIT=7\r\n"
         "MINS_LIMIT=-5\r\nMEP_STYLE=3\r\nMEP_POINT=2\r\nMEP_PROMPT=F\r\nMULT_LOGI=Yes",
         {{"lineFeeds", "F"},
          {"classCodes", "A\0\0\0\0Z"s},
          {"timeLimit", "255"},
          {"dlLimit", "     65536"},
          {"callLimit", "  7"},
          {"minsLimit", " 1439"},
          {"multLogin", "T"},
          {"mepStyle", "3"},
          {"mepPoint", "2"},
          {"mepPrompt", "F"}},
         {"  7", " 11", "  0", "  0", "  0", " 55", "  0", "  0", "  0", "  0", "100", "111"}},
        {"lower-case file name and keys",
         "time_limit=30\r\nmult_logi=y\r\n",
         {{"timeLimit", " 30"}, {"multLogin", "T"}},
         kAllPrivZero,
         "quilmet.cfg"},
        {"LF endings, as Unix editors write them",
         "TIME_LIMIT=30\nCALL_LIMIT=5\n",
         {{"timeLimit", " 30"}, {"callLimit", "  5"}},
         kAllPrivZero},
        {"CR endings alone, and LF CR as two ends",
         "TIME_LIMIT=30\rCALL_LIMIT=5\n\rMULT_LOGI=Y",
         {{"timeLimit", " 30"}, {"callLimit", "  5"}, {"multLogin", "T"}},
         kAllPrivZero},
        {"Ctrl-Z in the middle",
         "TIME_LIMIT=30\r\n\x1ANO EQUAL SIGN\r\nCALL_LIMIT=5\r\n",
         {{"timeLimit", " 30"}},
         kAllPrivZero},
        {"long lines: the rest is skipped, not a line of its own",
         "CALL_LIMIT=5;" + std::string(200, 'c') + "\r\n" + "TIME_LIMIT=30" +
             std::string(120, ' ') + "; MINS_LIMIT=5 ;=\r\nPRIV1=4",
         {{"callLimit", "  5"}, {"timeLimit", "  0"}},  // the blanks spoil the 30
         {"  0", "  4", "  0", "  0", "  0", "  0", "  0", "  0", "  0", "  0", "  0", "  0"}},
        {"blanks around =, a repeated key, a one-way flag",
         "TIME_LIMIT =30\r\nCALL_LIMIT= 9\r\nDL_LIMIT=1\r\nDL_LIMIT=2\r\nCFG_LFEED=N\r\n"
         "CFG_LFEED=Y\r\n",
         {{"callLimit", "  9"}, {"dlLimit", "         2"}, {"lineFeeds", "F"}},
         kAllPrivZero},
        // A Windows editor's byte-order mark opens the file: no part of line 1.
        {"a byte-order mark before a comment",
         "\xEF\xBB\xBF; board\r\nTIME_LIMIT=30\r\n",
         {{"timeLimit", " 30"}},
         kAllPrivZero},
        {"a byte-order mark before a key",
         "\xEF\xBB\xBFTIME_LIMIT=30\r\n",
         {{"timeLimit", " 30"}},
         kAllPrivZero},
        {"a byte-order mark on line 2 is part of the key",
         "CALL_LIMIT=5\r\n\xEF\xBB\xBFTIME_LIMIT=30\r\n",
         {{"callLimit", "  5"}},
         kAllPrivZero},
    };
    // Filled by the first row that changes nothing, the empty file, and compared with the later
    // ones. That row must stay ahead of them to be the yardstick.
    std::string startUpTable;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dbf = RunToTheEnd(c.config, c.fileName);
        // A copy of the start-up fields with the row's changes laid over it, so fields the row
        // does not name are held to their start-up text.
        Fields expected = kStartUpFields;
        for (const auto& [name, value] : c.changed) expected[name] = value;
        EXPECT_EQ(ConfiguredFields(dbf), expected);
        EXPECT_EQ(PrivValues(dbf), c.privValues);
        // A file that changes nothing gives the very table an empty file gives.
        if (c.changed.empty() && c.privValues == kAllPrivZero) {
            if (startUpTable.empty()) {
                startUpTable = dbf;
            } else {
                // A plain truth check, because EXPECT_EQ would print two whole binary tables on a
                // failure.
                EXPECT_TRUE(dbf == startUpTable) << "USERLOG.DBF differs from the start-up run";
            }
        }
    }
}

// A configuration saved with Unix line ends means what its DOS twin means:
// the same table, and a bad line reported by the number an editor shows.
TEST_F(ConfigRunTest, UnixLineEndsReadAsTheirDosTwin) {
    ScratchDir source;
    std::string dos = source.Read((SourceRoot() / "examples" / "QUILMET.CFG").string());
    // If the sample had no CR LF, both twins would be the same bytes and the comparison below
    // would show nothing.
    ASSERT_NE(dos.find("\r\n"), std::string::npos) << "the sample is written with CR LF";
    std::string lfOnly;
    for (char c : dos) {
        // Drops each CR and keeps each LF, so both twins have the same number of lines.
        if (c != '\r') lfOnly += c;
    }
    const std::string dosTable = RunToTheEnd(dos);
    // The sample has to change something; two tables left at their start-up values would be equal
    // even if neither file had been read properly.
    EXPECT_NE(ConfiguredFields(dosTable), kStartUpFields);
    EXPECT_TRUE(RunToTheEnd(lfOnly) == dosTable) << "the LF twin gives another table";

    // The second half puts a faulty line in front of each twin, because the line number depends on
    // how line ends are counted, and the tables above cannot show that.
    for (const auto& [name, config] : {std::pair{"CR LF", dos}, std::pair{"LF", lfOnly}}) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        PlaceInputs(dir);
        // The line end is taken from the twin itself, so the lines added in front match the rest
        // of the file.
        const std::string line = config.find("\r\n") != std::string::npos ? "\r\n" : "\n";
        dir.Write("QUILMET.CFG",
                  "TIME_LIMIT=30" + line + line + ";c" + line + "NO EQUAL" + line + config);
        const RunResult result = RunQuilmet(dir);
        EXPECT_EQ(result.exitCode, 3);
        // The whole of standard error is compared: the failure stands alone, with no verdict on
        // the lines of the sample behind it.
        EXPECT_EQ(result.err, quilmet::testing::StandardErrorLine(
                                  "Config file error at line 4, missing equal sign", dir));
    }
}

TEST_F(ConfigRunTest, ShippedSampleConfigurationApplies) {
    ScratchDir source;
    const std::string sample = source.Read((SourceRoot() / "examples" / "QUILMET.CFG").string());
    // An empty configuration also runs to a normal end, so without this the checks below would
    // fail with no hint that the sample could not be read.
    ASSERT_FALSE(sample.empty());
    const std::string dbf = RunToTheEnd(sample);
    const Fields fields = ConfiguredFields(dbf);
    // Six different letters, one for each class position; a position left out or swapped would
    // show.
    EXPECT_EQ(fields.at("classCodes"), "ABCDEF");
    EXPECT_NE(fields, kStartUpFields);
    EXPECT_NE(PrivValues(dbf), kAllPrivZero);
}

// A directory or a device cannot be opened as a text file: the failed open
// is reported as for any configuration that cannot be opened. A FIFO is
// read as the text that comes through it.
TEST_F(ConfigRunTest, ConfigurationThatIsNoTextFileIsAnAccessError) {
    // make puts something other than a regular file in the configuration's place. The rest of the
    // directory is valid, so the failure can come from nothing else.
    const struct {
        const char* name;
        std::function<void(const ScratchDir&)> make;
    } cases[] = {
        {"a directory", [](const ScratchDir& dir) { fs::create_directory(dir / "QUILMET.CFG"); }},
        {"a directory in another letter case",
         [](const ScratchDir& dir) { fs::create_directory(dir / "quilmet.cfg"); }},
        {"a device",
         [](const ScratchDir& dir) { fs::create_symlink("/dev/null", dir / "QUILMET.CFG"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        PlaceInputs(dir);
        c.make(dir);
        const RunResult result = RunQuilmet(dir);
        // The run has to end by itself with an exit code and not be stopped by a signal.
        EXPECT_EQ(result.signal, 0);
        // 4 sets a failed open apart from a missing file, which ends with 1, and from a malformed
        // line, which ends with 3.
        EXPECT_EQ(result.exitCode, 4);
        EXPECT_TRUE(
            StartsWith(TextAt(result.out, 13, 20), "<< ERROR >> File access denied: QUILMET.CFG "))
            << result.out;
        EXPECT_EQ(result.err,
                  quilmet::testing::StandardErrorLine("File access denied: QUILMET.CFG", dir));
        EXPECT_FALSE(dir.Has("USERLOG.DBF"));
    }
}

TEST_F(ConfigRunTest, ConfigurationThroughAFifoIsRead) {
    ScratchDir dir;
    PlaceInputs(dir);
    ASSERT_EQ(::mkfifo((dir / "QUILMET.CFG").c_str(), 0600), 0) << std::strerror(errno);
    // Started without waiting for its end: a run that reads a FIFO finishes only after this test
    // has written to it, so RunQuilmet would wait forever.
    quilmet::testing::RunningQuilmet running = quilmet::testing::StartQuilmet(dir);
    // Opened for writing once the run has it open for reading.
    int writer = -1;
    // Up to 1000 tries with 10 ms between them, about ten seconds in all, and then the test fails
    // instead of hanging.
    for (int tries = 0; writer < 0 && tries < 1000; ++tries) {
        // With O_NONBLOCK, opening a FIFO for writing fails as long as nobody has it open for
        // reading. The first success therefore tells that the run has reached its configuration.
        writer = ::open((dir / "QUILMET.CFG").c_str(), O_WRONLY | O_NONBLOCK);
        if (writer < 0) ::usleep(10'000);
    }
    ASSERT_GE(writer, 0) << "the run never opened the FIFO: " << std::strerror(errno);
    const std::string text = "TIME_LIMIT=30\r\n";
    // The 15 bytes fit into the FIFO at once. The close that follows is what gives the reader its
    // end of file, so it has to come before FinishQuilmet.
    EXPECT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(writer);
    const RunResult result = quilmet::testing::FinishQuilmet(running);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(dir.Has("USERLOG.DBF"));
}

TEST_F(ConfigRunTest, ConfigurationWithoutReadPermissionIsAnAccessError) {
    ScratchDir dir;
    PlaceInputs(dir);
    dir.Write("QUILMET.CFG", "TIME_LIMIT=30\r\n");
    // Done after Write, since the file could otherwise not be filled by an ordinary user; mode 0
    // takes reading away from the owner too.
    ASSERT_EQ(::chmod((dir / "QUILMET.CFG").c_str(), 0), 0);
    // Permissions do not stop root: the binary runs as an ordinary user.
    ASSERT_TRUE(quilmet::testing::HandOverToUnprivilegedUser(dir));
    quilmet::testing::RunOptions options;
    // Set in the options for this run alone; the test process keeps its own user.
    quilmet::testing::RunAsUnprivilegedUser(options);
    const RunResult result = RunQuilmet(dir, options);
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_TRUE(
        StartsWith(TextAt(result.out, 13, 20), "<< ERROR >> File access denied: QUILMET.CFG"))
        << result.out;
    EXPECT_FALSE(dir.Has("USERLOG.DBF"));
}

// ---------------------------------------------------------------------------
// Lines not applied as written: a run says on standard error what --check
// lists, and the screen, the table and the exit code stay as they are.

// (line number, reason) of each "quilmet: QUILMET.CFG line N: REASON" line.
using Verdicts = std::vector<std::pair<int, std::string>>;
Verdicts RunWarnings(const std::string& err) {
    Verdicts verdicts;
    std::istringstream lines(err);
    const std::string prefix = "quilmet: QUILMET.CFG line ";
    for (std::string line; std::getline(lines, line);) {
        if (!StartsWith(line, prefix)) continue;
        // Searched from behind the prefix, because the prefix has a colon and a blank of its own
        // after "quilmet".
        const std::size_t colon = line.find(": ", prefix.size());
        // stoi reads the digits and stops at the colon, so the number needs no cutting out.
        verdicts.emplace_back(std::stoi(line.substr(prefix.size())), line.substr(colon + 2));
    }
    return verdicts;
}
// The same from --check's "  line N "TEXT": REASON" lines.
Verdicts CheckVerdicts(const std::string& out) {
    // Gives the same pairs as RunWarnings, so that the two lists can be compared with one expected
    // value.
    Verdicts verdicts;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (!StartsWith(line, "  line ")) continue;
        // The reason starts after the quote that closes the text, and the +3 below steps over
        // quote, colon and blank. This works for configuration lines that do not contain these
        // three characters themselves.
        const std::size_t end = line.find("\": ");
        // 7 is the length of "  line ", so the number starts there.
        verdicts.emplace_back(std::stoi(line.substr(7)), line.substr(end + 3));
    }
    return verdicts;
}

// Runs --check in the directory as it stands, which lets a test ask for the verdicts on the very
// file it has just run with.
RunResult CheckIn(const ScratchDir& dir) {
    quilmet::testing::RunOptions options;
    options.arguments = {"--check"};
    return RunQuilmet(dir, options);
}

// One file with seven lines that are not applied as written, among others that are. The run and
// the check must give the same numbers and reasons, in the order of the file.
TEST_F(ConfigRunTest, RunWarnsOfWhatTheCheckLists) {
    const std::string config =
        "; limits\r\n"
        "TIME_LIMIT=45 ; minutes\r\n"
        "CALL_LIMIT=5\r\n"
        "TIMELIMIT=30\r\n"
        "MINS_LIMIT = 90\r\n"
        "PRIV12=5\r\n"
        "TIME_LIMIT=300\r\n"
        "\r\n"
        "CFG_LFEED=N\r\n"
        "CFG_LFEED=Y\r\n"
        "CODE_PAGE=1252\r\n"
        "CODE_PAGE=850\r\n";
    ScratchDir dir;
    PlaceInputs(dir);
    dir.Write("QUILMET.CFG", config);
    const RunResult run = RunQuilmet(dir);
    const RunResult check = CheckIn(dir);

    const Verdicts expected = {
        {2, "the value \"45 \" is not a number and counts as 0: TIME_LIMIT is 0"},
        {4, "unknown key \"TIMELIMIT\", so the line changes nothing"},
        {5, "blanks around the key \"MINS_LIMIT \", so the line changes nothing"},
        {6, "the PRIV index is not 00 to 11, so the line changes nothing"},
        {7, "300 does not fit: TIME_LIMIT is 255"},
        {10, "CFG_LFEED cannot be switched back on, so the line changes nothing"},
        {11,
         "code page 1252 is not one of 437 737 850 852 857 860 861 863 865 866, so the "
         "table keeps the template's code page"},
    };
    EXPECT_EQ(RunWarnings(run.err), expected);
    EXPECT_EQ(CheckVerdicts(check.out), expected);
    // RunWarnings skips lines it does not recognise, so the line ends are counted as well: one for
    // each verdict and no more.
    std::size_t lines = 0;
    for (char c : run.err) lines += c == '\n';
    EXPECT_EQ(lines, expected.size()) << "standard error holds more than the verdicts:\n"
                                      << run.err;

    // The screen and the exit code are those of a run that says nothing.
    ScratchDir quiet;
    PlaceInputs(quiet);
    quiet.Write("QUILMET.CFG", "");
    const RunResult silent = RunQuilmet(quiet);
    EXPECT_EQ(run.exitCode, 0);
    // Compared with the run on an empty configuration, so neither the verdicts nor the different
    // limits may change anything on the screen.
    EXPECT_EQ(run.out, silent.out);
    EXPECT_EQ(silent.err, "");
}

// At most 20 lines, then how many more; --check lists them all. A failure
// still comes last.
TEST_F(ConfigRunTest, RunWarningsStopAtTwentyLines) {
    // 19, 20 and 21 lie around the limit, 45 lies well past it, and the last case adds a failure
    // behind a shortened list.
    const struct {
        int unknownKeys;
        bool thenMalformed;
    } cases[] = {{19, false}, {20, false}, {21, false}, {45, false}, {25, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.unknownKeys) +
                     (c.thenMalformed ? ", then no equal sign" : ""));
        std::string config;
        Verdicts all;
        for (int line = 1; line <= c.unknownKeys; ++line) {
            // Each key carries its line number, so a verdict attached to the wrong line does not
            // compare equal.
            config += "KEY" + std::to_string(line) + "=1\r\n";
            all.emplace_back(line, "unknown key \"KEY" + std::to_string(line) +
                                       "\", so the line changes nothing");
        }
        if (c.thenMalformed) config += "NO EQUAL SIGN\r\n";
        ScratchDir dir;
        PlaceInputs(dir);
        dir.Write("QUILMET.CFG", config);
        const RunResult run = RunQuilmet(dir);
        const RunResult check = CheckIn(dir);

        EXPECT_EQ(run.exitCode, c.thenMalformed ? 3 : 0);
        EXPECT_EQ(CheckVerdicts(check.out), all);
        // The smaller of both counts, since with 19 verdicts a fixed 20 would step past the end of
        // the list.
        const Verdicts shown(all.begin(), all.begin() + std::min<std::size_t>(all.size(), 20));
        EXPECT_EQ(RunWarnings(run.err), shown);
        std::string tail;
        // Exactly 20 verdicts are shown in full with nothing added. With 21 the line says "and 1
        // more", with 45 it says "and 25 more".
        if (all.size() > 20) {
            tail =
                "... and " + std::to_string(all.size() - 20) + " more lines; see quilmet --check\n";
        }
        if (c.thenMalformed) {
            tail += quilmet::testing::StandardErrorLine("Config file error at line " +
                                                            std::to_string(c.unknownKeys + 1) +
                                                            ", missing equal sign",
                                                        dir);
        }
        // Keeps the subtraction below from wrapping around. With an empty tail the comparison
        // holds by itself, and the check of RunWarnings above does the work.
        ASSERT_GE(run.err.size(), tail.size());
        EXPECT_EQ(run.err.substr(run.err.size() - tail.size()), tail) << run.err;
    }
}

// A file saved as UTF-16 is read as bytes, as any file is, and fails where
// those bytes fail; the run and the check say what the file is.
TEST_F(ConfigRunTest, Utf16FileIsNamed) {
    // Writes the byte-order mark and then two bytes for each character: 'T' becomes 54 00 in
    // little-endian and 00 54 in big-endian order. That is right for the ASCII text used here and
    // for nothing beyond it.
    auto utf16 = [](std::string_view text, bool littleEndian) {
        std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
        for (char c : text) bytes += littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
        return bytes;
    };
    // Shared by both checks, which differ only in what stands before it: "quilmet: " on standard
    // error, two blanks in the check's list.
    const std::string said =
        "QUILMET.CFG: the file is UTF-16 text, read here byte by byte; save it as plain text\n";
    for (bool littleEndian : {true, false}) {
        SCOPED_TRACE(littleEndian ? "little-endian" : "big-endian");
        ScratchDir dir;
        PlaceInputs(dir);
        dir.Write("QUILMET.CFG", utf16("TIME_LIMIT=30\r\nCALL_LIMIT=5\r\n", littleEndian));
        const RunResult run = RunQuilmet(dir);
        EXPECT_EQ(run.exitCode, 3);
        // Only the start is compared, as the message that ends the run follows behind it.
        EXPECT_TRUE(StartsWith(run.err, "quilmet: " + said)) << run.err;
        EXPECT_FALSE(dir.Has("USERLOG.DBF"));
        const RunResult check = CheckIn(dir);
        EXPECT_EQ(check.exitCode, 3);
        EXPECT_NE(check.out.find("\n  " + said), std::string::npos) << check.out;
    }
    // The same bytes later in a file are not the file's mark.
    ScratchDir dir;
    PlaceInputs(dir);
    dir.Write("QUILMET.CFG", "CALL_LIMIT=5\r\nCLS1=\xFF\xFE\r\n");
    EXPECT_EQ(
        RunWarnings(RunQuilmet(dir).err),
        (Verdicts{{2, "the value \"\\xFF\\xFE\" is not a number and counts as 0: CLS1 is 0"}}));
}

}  // namespace
