// quilmet --check end to end: what it tells of the sample board and of the
// lines a sysop gets wrong, where it stops as a run would, and that it
// writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "board.h"
#include "export/check_sequence.h"
#include "run_quilmet.h"
#include "screen_text.h"

namespace {

namespace fs = std::filesystem;
using quilmet::testing::RunOptions;
using quilmet::testing::RunQuilmet;
using quilmet::testing::RunResult;
using quilmet::testing::ScratchDir;

// The default settings, with some lines of them replaced.
std::string Settings(const std::vector<std::pair<std::string, std::string>>& changed) {
    // The order here is the order in which the check prints its settings, and the exact
    // comparisons depend on it. Each entry starts with two blanks, then the key and "=", which is
    // the shape the replacement loop looks for. The padding before "(default)" is part of the
    // expected text too.
    std::vector<std::string> lines = {
        "  PRIV00=0          (default)\n",
        "  PRIV01=0          (default)\n",
        "  PRIV02=0          (default)\n",
        "  PRIV03=0          (default)\n",
        "  PRIV04=0          (default)\n",
        "  PRIV05=0          (default)\n",
        "  PRIV06=0          (default)\n",
        "  PRIV07=0          (default)\n",
        "  PRIV08=0          (default)\n",
        "  PRIV09=0          (default)\n",
        "  PRIV10=0          (default)\n",
        "  PRIV11=0          (default)\n",
        "  PRIV_LEVELS=0,10,20,30,40,50,60,70,80,90,100,65535 (default)\n",
        "  CFG_LFEED=Y       (default)\n",
        "  CLS1=0            (default)\n",
        "  CLS2=0            (default)\n",
        "  CLS3=0            (default)\n",
        "  CLS4=0            (default)\n",
        "  CLS5=0            (default)\n",
        "  CLS6=0            (default)\n",
        "  TIME_LIMIT=60     (default)\n",
        "  DL_LIMIT=0        (default)\n",
        "  CALL_LIMIT=0      (default)\n",
        "  MINS_LIMIT=0      (default)\n",
        "  MEP_STYLE=1       (default)\n",
        "  MEP_POINT=1       (default)\n",
        "  MEP_PROMPT=Y      (default)\n",
        "  MULT_LOGI=N       (default)\n",
        "  CODE_PAGE=(template) (default)\n",
        "  USER_FILE=USER.BBS (default; user.db where there is no USER.BBS)\n",
    };
    std::string text = "Settings in force\n";
    // Taken by reference, so a replacement changes the entry itself before it is appended. The
    // pairs may come in any order, since the output follows the list above. A pair whose key
    // matches no entry is passed over silently, so a mistyped key shows up only as a failed
    // comparison in the calling test.
    for (std::string& line : lines) {
        for (const auto& [key, value] : changed) {
            // Position 2 skips the two leading blanks, and comparing the "=" as well makes the
            // whole key count. With {"DL_LIMIT", "2048"} the nine characters "DL_LIMIT=" match and
            // the entry becomes "  DL_LIMIT=2048": the padding and the "(default)" mark go, as the
            // check prints them for a value that is not the default.
            if (line.compare(2, key.size() + 1, key + "=") == 0)
                line = "  " + key + "=" + value + "\n";
        }
        text += line;
    }
    // The files beside the table, none asked for.
    return text +
           "Files beside the table\n"
           "  CSV_FILE=  (default: no CSV written)\n"
           "  JSON_FILE=  (default: no JSON Lines written)\n"
           "  EXPORT_PASSWORDS=N  (default: PASSWORD left out)\n";
}

// What one --check run gave, together with the verdict on its directory, so that each test can
// assert both from a single run.
struct Checked {
    RunResult result;
    bool untouched;  // the directory holds what it held, byte for byte
};

// Takes the names and bytes of the directory before and after the run and compares the two lists.
// A file added, removed, renamed or altered makes them differ; a changed time stamp does not. The
// caller must have placed all its files before the call, since the first list is taken at once.
Checked Check(const ScratchDir& dir) {
    std::vector<std::pair<std::string, std::string>> before;
    for (const std::string& name : dir.Names()) before.emplace_back(name, dir.Read(name));
    RunOptions options;
    options.arguments = {"--check"};
    // The true is only a placeholder to fill the aggregate; the comparison of the two lists below
    // sets the real value.
    Checked checked{RunQuilmet(dir, options), true};
    std::vector<std::pair<std::string, std::string>> after;
    for (const std::string& name : dir.Names()) after.emplace_back(name, dir.Read(name));
    // Compares pairs in sequence, so it relies on Names() giving an unchanged directory in the
    // same order both times.
    checked.untouched = after == before;
    return checked;
}

TEST(CheckTest, SampleBoard) {
    ScratchDir dir;
    quilmet::testing::PlaceSampleBoard(dir);
    const Checked checked = Check(dir);
    EXPECT_EQ(checked.result.exitCode, 0);
    // The whole output is compared, so a setting not listed in the Settings call must still print
    // as its default: PRIV00 and PRIV01, for instance. The user counts must agree with each other:
    // 6000 bytes / 240 = 25 records, and 4 deleted + 21 to export = 25. The code page line says
    // "from CODE_PAGE" because the configuration names 437, although the template gives the same
    // page and driver byte.
    EXPECT_EQ(checked.result.out,
              "Checking what a run here would read; nothing is written.\n"
              "Directory " +
                  quilmet::testing::DirectoryAsShown(dir) +
                  "\n"
                  "QUILMET.CFG\n"
                  "  107 lines read, all applied as written\n" +
                  Settings({{"PRIV02", "10"},     {"PRIV03", "20"},     {"PRIV04", "30"},
                            {"PRIV05", "40"},     {"PRIV06", "50"},     {"PRIV07", "60"},
                            {"PRIV08", "70"},     {"PRIV09", "80"},     {"PRIV10", "100"},
                            {"PRIV11", "110"},    {"CLS1", "65"},       {"CLS2", "66"},
                            {"CLS3", "67"},       {"CLS4", "68"},       {"CLS5", "69"},
                            {"CLS6", "70"},       {"DL_LIMIT", "2048"}, {"CALL_LIMIT", "5"},
                            {"MINS_LIMIT", "90"}, {"MEP_STYLE", "2"},   {"CODE_PAGE", "437"}}) +
                  "UL_BLANK.DBF: 4034 bytes, byte sum 14586, as expected\n"
                  "Code page of the table: 437 (language driver byte 0x01, from CODE_PAGE)\n"
                  "USER.BBS: 240-byte records of Maximus 2\n"
                  "USER.BBS: 6000 bytes, 25 whole records: 4 marked deleted, 21 to export\n"
                  "A run would write 21 records to USERLOG.DBF and end with exit code 0.\n");
    // A check that finds nothing to stop a run keeps standard error empty; the stopping cases
    // further down expect a line there.
    EXPECT_EQ(checked.result.err, "");
    EXPECT_TRUE(checked.untouched) << "--check wrote into the directory";
}

// Every kind of line that does not do what it says, in a file saved by a
// Unix editor.
// The sample configuration gives USER_FILE too, commented out: without its
// ";" the line is applied, and the check names the database it sets.
TEST(CheckTest, TheSampleConfigurationGivesUserFileCommentedOut) {
    ScratchDir dir;
    quilmet::testing::PlaceSampleBoard(dir);
    std::string config = dir.Read("QUILMET.CFG");
    // Holds the ";" and the CR LF ending, so the search finds the complete commented line and not
    // a longer one that merely starts the same way.
    const std::string line = ";USER_FILE=/var/max/data/users/user.db\r\n";
    // The CR LF put in front ties the match to the start of a line. It also means that the
    // position found is that of the CR, two characters before the ";".
    const std::size_t at = config.find("\r\n" + line);
    // Must stop the test here: with npos the erase below would work on a wrapped position and
    // spoil some other character of the configuration.
    ASSERT_NE(at, std::string::npos) << config;
    // Removes the ";" alone. The line keeps its CR LF, so the rest of the file stays as the sample
    // has it.
    config.erase(at + 2, 1);
    dir.Write("QUILMET.CFG", config);
    const Checked checked = Check(dir);
    // Exit code 1 is what a missing user file gives, as in the "no user file" case below. The test
    // therefore needs a machine on which the absolute path of the sample line does not exist.
    EXPECT_EQ(checked.result.exitCode, 1);
    // The line break straight after the path proves that the setting is shown without a "(default"
    // remark, and the one in front that it is a line of its own among the settings.
    EXPECT_NE(checked.result.out.find("\n  USER_FILE=/var/max/data/users/user.db\n"),
              std::string::npos)
        << checked.result.out;
    // Searched without the number of lines, so the sample configuration can grow without breaking
    // this test.
    EXPECT_NE(checked.result.out.find("lines read, all applied as written\n"), std::string::npos)
        << checked.result.out;
}

TEST(CheckTest, LinesNotAppliedAsWritten) {
    ScratchDir dir;
    quilmet::testing::PlaceInputs(
        dir, quilmet::testing::Users(3, {{2, quilmet::testing::kSkipByte, "\x01"}}),
        "\xEF\xBB\xBFTIME_LIMIT=30\n"
        "TIMELIMIT=30\n"
        "TIME_LIMIT = 30\n"
        "CALL_LIMIT=5 ; five a day\n"
        "\n"
        "; limits\n"
        "TIME_LIMIT=300\n"
        "PRIV12=5\n"
        "CLS0=65\n"
        "CFG_LFEED=N\n"
        "CFG_LFEED=Y\n"
        "MULT_LOGI=maybe\n"
        "PRIV=9\n"
        "MINS_LIMIT=-5\n"
        "PRIV03=300\n"
        "DL_LIMIT=4096\n"
        "\xEF\xBB\xBFMEP_STYLE=2\n"
        "CODE_PAGE=850 ; Western Europe\n"
        "CODE_PAGE=1252\n"
        "CODE_PAGE=66401\n");
    const Checked checked = Check(dir);
    // Lines that are not applied as written are only reported; they do not stop a run, so the
    // check still ends with 0.
    EXPECT_EQ(checked.result.exitCode, 0);
    EXPECT_EQ(
        checked.result.out,
        "Checking what a run here would read; nothing is written.\n"
        "Directory " +
            quilmet::testing::DirectoryAsShown(dir) +
            "\n"
            "QUILMET.CFG\n"
            "  line 2 \"TIMELIMIT=30\": unknown key \"TIMELIMIT\", so the line changes nothing\n"
            "  line 3 \"TIME_LIMIT = 30\": blanks around the key \"TIME_LIMIT \", so the line "
            "changes nothing\n"
            "  line 4 \"CALL_LIMIT=5 ; five a day\": the value \"5 \" is not a number and counts "
            "as 0: CALL_LIMIT is 0\n"
            "  line 7 \"TIME_LIMIT=300\": 300 does not fit: TIME_LIMIT is 255\n"
            "  line 8 \"PRIV12=5\": the PRIV index is not 00 to 11, so the line changes nothing\n"
            "  line 9 \"CLS0=65\": the CLS index is not 1 to 6, so the line changes nothing\n"
            "  line 11 \"CFG_LFEED=Y\": CFG_LFEED cannot be switched back on, so the line changes "
            "nothing\n"
            "  line 12 \"MULT_LOGI=maybe\": MULT_LOGI takes Y or T, so the line changes nothing\n"
            "  line 13 \"PRIV=9\": no number after PRIV, so the line sets PRIV00 to 9\n"
            "  line 14 \"MINS_LIMIT=-5\": -5 does not fit: MINS_LIMIT is 1439\n"
            "  line 15 \"PRIV03=300\": 300 does not fit: PRIV03 is 44\n"
            "  line 17 \"\\xEF\\xBB\\xBFMEP_STYLE=2\": a UTF-8 byte-order mark before the key, so "
            "the line changes nothing\n"
            "  line 18 \"CODE_PAGE=850 ; Western Europe\": the value \"850 \" is not a number, "
            "so the table keeps the template's code page\n"
            "  line 19 \"CODE_PAGE=1252\": code page 1252 is not one of "
            "437 737 850 852 857 860 861 863 865 866, so the table keeps the template's code page\n"
            "  line 20 \"CODE_PAGE=66401\": code page 66401 is not one of "
            "437 737 850 852 857 860 861 863 865 866, so the table keeps the template's code page\n"
            "  20 lines read, 15 not applied as written\n" +
            Settings({{"PRIV00", "9"},
                      {"PRIV03", "44"},
                      {"CFG_LFEED", "N"},
                      {"TIME_LIMIT", "255"},
                      {"DL_LIMIT", "4096"},
                      {"MINS_LIMIT", "1439"}}) +
            "UL_BLANK.DBF: 4034 bytes, byte sum 14586, as expected\n"
            "Code page of the table: 437 (language driver byte 0x01, as in the template)\n"
            "USER.BBS: 240-byte records of Maximus 2\n"
            "USER.BBS: 720 bytes, 3 whole records: 1 marked deleted, 2 to export\n"
            "A run would write 2 records to USERLOG.DBF and end with exit code 0.\n");
    EXPECT_TRUE(checked.untouched);
}

// Where a run would stop, the check stops, with the run's message and exit code.
TEST(CheckTest, StopsWhereARunWould) {
    std::string wrongSum = quilmet::testing::ShippedTemplate();
    // Guards the index 200 and the cut to 4033 bytes below, and confirms the size that the
    // expected messages name.
    ASSERT_EQ(wrongSum.size(), 4034u);
    // Adding 2 to one byte raises the byte sum from 14586 to 14588, the number the third case
    // expects, while the length stays right. The one-byte-short case is cut from this altered copy
    // too, and its message speaks of the length, which is looked at first.
    wrongSum[200] = static_cast<char>(wrongSum[200] + 2);
    // Two whole records, 480 bytes. With the 100 bytes that the first case appends, the file has
    // 580 bytes: two records and a partial one.
    const std::string users = quilmet::testing::Users(2);
    const struct {
        const char* name;
        // An empty string is a valid configuration with every setting at its default, so it cannot
        // also stand for a missing file; hence the flag that follows.
        std::string config;  // QUILMET.CFG, when `placeConfig`
        bool placeConfig;
        // When empty, the shipped template is placed instead, so no case here runs without a
        // template.
        std::string blank;  // UL_BLANK.DBF, when not empty
        // When empty, no USER.BBS is written at all, which is how the last case gets its missing
        // file.
        std::string users;
        int exitCode;
        // Each tail starts far enough back to show how far the check came: a faulty configuration
        // line ends it before the settings are printed, a bad template after them. It must finish
        // with the "<< ERROR >>" line, from which the expected standard error is taken.
        std::string tail;  // the end of standard output
    } cases[] = {
        {"a partial last record", "", true, "", users + std::string(100, 'x'), 4,
         "UL_BLANK.DBF: 4034 bytes, byte sum 14586, as expected\n"
         "Code page of the table: 437 (language driver byte 0x01, as in the template)\n"
         "USER.BBS: 240-byte records of Maximus 2\n"
         "USER.BBS: 580 bytes, 2 whole records and a partial one of 100 bytes: 0 marked deleted, 2 "
         "to export\n"
         "A run would end with exit code 4: << ERROR >> Program Error: Tried to read beyond eof\n"},
        {"a template one byte short", "", true, wrongSum.substr(0, 4033), users, 2,
         "  CODE_PAGE=(template) (default)\n"
         "  USER_FILE=USER.BBS (default; user.db where there is no USER.BBS)\n"
         "Files beside the table\n"
         "  CSV_FILE=  (default: no CSV written)\n"
         "  JSON_FILE=  (default: no JSON Lines written)\n"
         "  EXPORT_PASSWORDS=N  (default: PASSWORD left out)\n"
         "A run would end with exit code 2: << ERROR >> UL_BLANK.DBF is incorrect length, should be "
         "4034, but is 4033\n"},
        {"a template of the wrong byte sum", "", true, wrongSum, users, 2,
         "  CODE_PAGE=(template) (default)\n"
         "  USER_FILE=USER.BBS (default; user.db where there is no USER.BBS)\n"
         "Files beside the table\n"
         "  CSV_FILE=  (default: no CSV written)\n"
         "  JSON_FILE=  (default: no JSON Lines written)\n"
         "  EXPORT_PASSWORDS=N  (default: PASSWORD left out)\n"
         "A run would end with exit code 2: << ERROR >> UL_BLANK.DBF checksum is invalid, should be "
         "14586, but is 14588\n"},
        {"a line without an equal sign", "A=1\r\nNO EQUAL SIGN\r\n", true, "", users, 3,
         "QUILMET.CFG\n"
         "  line 1 \"A=1\": unknown key \"A\", so the line changes nothing\n"
         "A run would end with exit code 3: << ERROR >> Config file error at line 2, missing equal "
         "sign\n"},
        {"no configuration", "", false, "", users, 1,
         "QUILMET.CFG\n"
         "A run would end with exit code 1: << ERROR >> Unable to find file \"QUILMET.CFG\"\n"},
        {"no user file", "", true, "", "", 1,
         "  CODE_PAGE=(template) (default)\n"
         "  USER_FILE=USER.BBS (default; user.db where there is no USER.BBS)\n"
         "Files beside the table\n"
         "  CSV_FILE=  (default: no CSV written)\n"
         "  JSON_FILE=  (default: no JSON Lines written)\n"
         "  EXPORT_PASSWORDS=N  (default: PASSWORD left out)\n"
         "A run would end with exit code 1: << ERROR >> Unable to find file \"USER.BBS\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, so that files left by one cannot supply what the next
        // means to be missing.
        ScratchDir dir;
        if (c.placeConfig) dir.Write("QUILMET.CFG", c.config);
        if (c.blank.empty()) {
            quilmet::testing::PlaceShippedTemplate(dir);
        } else {
            dir.Write("UL_BLANK.DBF", c.blank);
        }
        if (!c.users.empty()) dir.Write("USER.BBS", c.users);
        const Checked checked = Check(dir);
        EXPECT_EQ(checked.result.exitCode, c.exitCode);
        const std::string& out = checked.result.out;
        // The sizes are unsigned, so on a shorter output the subtraction below would wrap round;
        // this stops the test first and prints what came.
        ASSERT_GE(out.size(), c.tail.size()) << out;
        EXPECT_EQ(out.substr(out.size() - c.tail.size()), c.tail) << out;
        // Standard error carries the line the run would write there.
        const std::string told = c.tail.substr(c.tail.rfind("<< ERROR >> "));
        // The line break that closes the tail is dropped before the expected line is built.
        EXPECT_EQ(checked.result.err,
                  quilmet::testing::StandardErrorLine(told.substr(0, told.size() - 1), dir));
        EXPECT_TRUE(checked.untouched);
    }
}

// The user file's line counts in 64 bits: a file of 2^31 records or more
// (a sparse file of 515 GB) is told as it is, not wrapped negative.
TEST(CheckUsersLine, CountsBeyondThirtyTwoBits) {
    // No file is needed, since the line is composed from numbers alone. In each row deleted and
    // exported add up to the whole records. 2^31 is one more than a signed 32-bit count can hold,
    // and 2^32 would come out as 0 if cut to 32 bits.
    const struct {
        std::uint64_t size, deleted, exported;
        const char* line;
    } cases[] = {
        {0, 0, 0, "USER.BBS: 0 bytes, 0 whole records: 0 marked deleted, 0 to export\n"},
        {580, 1, 1,
         "USER.BBS: 580 bytes, 2 whole records and a partial one of 100 bytes: 1 marked deleted, "
         "1 to export\n"},
        {240ULL << 31, 0, 1ULL << 31,
         "USER.BBS: 515396075520 bytes, 2147483648 whole records: 0 marked deleted, 2147483648 to export\n"},
        {(240ULL << 32) + 7, 1ULL << 32, 0,
         "USER.BBS: 1030792151047 bytes, 4294967296 whole records and a partial one of 7 bytes: "
         "4294967296 marked deleted, 0 to export\n"},
    };
    for (const auto& c : cases) {
        // With 240 as the record size, the quotient gives the whole records and the remainder the
        // partial one, which is named only when it is not zero: 580 gives 2 and 100, while 240 *
        // 2^31 leaves nothing over.
        EXPECT_EQ(quilmet::run::UsersLine("USER.BBS", c.size, 240, c.deleted, c.exported).View(),
                  c.line);
    }
}

}  // namespace
