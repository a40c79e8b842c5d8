// Whether the user file is a Maximus user file, end to end: a run converts
// every byte as before and says on standard error what looks wrong, the
// check lists it with counts and record numbers; boards that are Maximus
// boards get no line on the whole file, files that are not get one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../../tools/user_generator.h"
#include "board.h"
#include "run_quilmet.h"
#include "screen_text.h"

namespace {

using quilmet::testing::kUserRecordSize;
using quilmet::testing::RunOptions;
using quilmet::testing::RunQuilmet;
using quilmet::testing::RunResult;
using quilmet::testing::ScratchDir;
using quilmet::testing::TextAt;

const std::string kNotAUserFile = "does not look like a Maximus user file";

struct RunAndCheck {
    RunResult run;
    RunResult check;
};

RunAndCheck RunAndCheckOf(const std::string& users) {
    ScratchDir dir;
    quilmet::testing::PlaceInputs(dir, users);
    RunOptions options;
    options.arguments = {"--check"};
    RunAndCheck both;
    both.check = RunQuilmet(dir, options);
    both.run = RunQuilmet(dir);
    return both;
}

std::string SampleUsers() {
    ScratchDir dir;
    quilmet::testing::PlaceSampleBoard(dir);
    return dir.Read("USER.BBS");
}

// make_users's users, as 240-byte or as Maximus 3's 460-byte records.
std::string GeneratedUsers(std::size_t count, bool maximus3) {
    std::string users;
    make_users::Random random{7};
    make_users::Random extras{8};
    make_users::Record record{};
    make_users::Maximus3Record record3{};
    for (std::size_t i = 0; i < count; ++i) {
        make_users::MakeUser(record, static_cast<std::uint32_t>(i), random);
        if (maximus3) {
            make_users::MakeMaximus3User(record3, record, extras);
            users.append(reinterpret_cast<const char*>(record3.data()), record3.size());
        } else {
            users.append(reinterpret_cast<const char*>(record.data()), record.size());
        }
    }
    return users;
}

// Text as a sysop might mistake for the user file: lines of a list.
std::string TextFile(std::size_t size) {
    std::string text;
    for (int line = 1; text.size() < size; ++line) {
        text += "User " + std::to_string(line) + ": John Smith, Toronto ON, 416 555-0123\r\n";
    }
    text.resize(size);
    return text;
}

// A Pascal string of `size` bytes: its length, the text, zeros.
void PutPascal(std::string& record, std::size_t& at, std::size_t capacity, std::string_view text) {
    record[at] = static_cast<char>(text.size());
    record.replace(at + 1, text.size(), text);
    at += capacity + 1;
}

void PutNumber(std::string& record, std::size_t& at, std::size_t size, std::uint64_t value) {
    for (std::size_t i = 0; i < size; ++i) record[at + i] = static_cast<char>(value >> (8 * i));
    at += size;
}

// Another BBS's user file of 1,016-byte records: length-prefixed strings,
// counters, a table of area words, as RemoteAccess keeps its users.
std::string OtherBbsUsers(int count) {
    std::string users;
    for (int user = 0; user < count; ++user) {
        std::string r(1016, '\0');
        std::size_t at = 0;
        PutPascal(r, at, 35, "John Smith " + std::to_string(user));
        PutPascal(r, at, 25, "Toronto, ON");
        PutPascal(r, at, 50, "Acme Widgets Ltd.");
        PutPascal(r, at, 50, std::to_string(100 + user) + " Main Street");
        PutPascal(r, at, 50, "Apartment 4");
        PutPascal(r, at, 50, "");
        PutPascal(r, at, 35, "Johnny");
        PutPascal(r, at, 80, "A regular caller since the spring.");
        PutNumber(r, at, 4, 0x5A3C9E11u * static_cast<std::uint32_t>(user + 1));  // password CRC
        PutPascal(r, at, 15, "416-555-0123");
        PutPascal(r, at, 15, "416-555-0199");
        PutPascal(r, at, 5, "21:45");
        PutPascal(r, at, 8, "03-14-95");
        PutNumber(r, at, 2, 0x0402);                                // attributes
        PutNumber(r, at, 4, 0xFF00FF00u);                           // flags
        PutNumber(r, at, 8, 0);                                     // credit, pending
        PutNumber(r, at, 2, static_cast<std::uint32_t>(user * 3));  // messages posted
        PutNumber(r, at, 2, user == 0 ? 255 : 20);                  // security
        for (std::uint32_t counter : {12u, 45u, 3u, 7u, 812u, 2093u, 0u})
            PutNumber(r, at, 4, counter);
        PutNumber(r, at, 2, 35);  // minutes today
        PutNumber(r, at, 2, 24);  // screen length
        PutNumber(r, at, 1, 0);
        PutNumber(r, at, 2, 1);                   // group
        for (int area = 0; area < 200; ++area) {  // combined areas
            PutNumber(r, at, 2, area < 25 ? static_cast<std::uint32_t>(area + 1) : 0);
        }
        PutPascal(r, at, 8, "11-02-93");
        PutPascal(r, at, 8, "07-21-61");
        PutPascal(r, at, 8, "00-00-00");
        PutNumber(r, at, 3, 0x000150);  // screen width, language, date format
        PutPascal(r, at, 35, "");
        PutNumber(r, at, 5, 0x4C000301u);  // areas, protocol
        users += r;
    }
    return users;
}

// Every record converted as before: the table's count and the summary.
void ExpectExportedAll(const RunResult& run, std::size_t records) {
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(TextAt(run.out, 13, 20).find("No Errors: a total of "), std::string::npos) << run.out;
    EXPECT_NE(TextAt(run.out, 13, 12).find("There are " + std::to_string(records) + " users"),
              std::string::npos)
        << run.out;
}

TEST(PlausibilityRun, MaximusBoardsGetNoLineOnTheWholeFile) {
    const struct {
        const char* name;
        std::string users;
        std::string err;  // what the run says
    } boards[] = {
        {"the sample board", SampleUsers(), ""},
        {"the tests' board of 300 users", quilmet::testing::Users(300), ""},
        {"no users", "", ""},
        {"20,000 generated users, Maximus 3", GeneratedUsers(20000, true), ""},
    };
    for (const auto& board : boards) {
        SCOPED_TRACE(board.name);
        const RunAndCheck both = RunAndCheckOf(board.users);
        EXPECT_EQ(both.run.exitCode, 0) << both.run.out;
        EXPECT_EQ(both.run.err, board.err);
        EXPECT_EQ(both.check.out.find(kNotAUserFile), std::string::npos) << both.check.out;
    }
    // The generator's twits (byte 140 254, either high byte) are a board's own.
    const RunAndCheck generated = RunAndCheckOf(GeneratedUsers(20000, false));
    EXPECT_EQ(generated.run.err, "");
    EXPECT_NE(generated.check.out.find("USER.BBS: 4800000 bytes, 20000 whole records: "),
              std::string::npos);
    EXPECT_EQ(generated.check.out.find("privilege byte 140"), std::string::npos)
        << generated.check.out;
}

TEST(PlausibilityRun, OtherFilesAreSaidToBeNoUserFile) {
    const struct {
        const char* name;
        std::string users;
        std::size_t records;
        std::vector<std::string> listed;  // the check's lines after the users line
    } files[] = {
        {"zeros",
         std::string(240 * 50, '\0'),
         50,
         {"  50 records of zeros only, the first: 1, 2, 3, 4, 5",
          "USER.BBS does not look like a Maximus user file (50 of 50 records)"}},
        {"a text file",
         TextFile(240 * 40),
         40,
         // Byte 140 of one record is a line feed, 10.
         {"  39 records with privilege byte 140 of 12 to 253 or 255, which gives PRIV00's value, "
          "the first: 1, 2, 3, 4, 5",
          "  40 records with a name of 36 bytes and no NUL, the first: 1, 2, 3, 4, 5",
          "USER.BBS does not look like a Maximus user file (40 of 40 records)"}},
        {"random bytes", quilmet::testing::ArbitraryUsers(1000, 99), 1000, {}},
        // 30 records of 1,016 bytes are 127 of 240.
        {"another BBS's users",
         OtherBbsUsers(30),
         127,
         {"  85 records with an empty name, the first: 2, 4, 5, 6, 8",
          "USER.BBS does not look like a Maximus user file (110 of 127 records)"}},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const RunAndCheck both = RunAndCheckOf(file.users);
        ExpectExportedAll(both.run, file.records);
        const std::string& err = both.run.err;
        const std::string ending = " records); see quilmet --check\n";
        ASSERT_GE(err.size(), ending.size()) << err;
        EXPECT_EQ(err.substr(err.size() - ending.size()), ending) << err;
        EXPECT_NE(err.find("quilmet: USER.BBS " + kNotAUserFile + " ("), std::string::npos) << err;
        EXPECT_EQ(both.check.exitCode, 0);
        EXPECT_EQ(both.check.err, "");
        EXPECT_NE(both.check.out.find("\nUSER.BBS " + kNotAUserFile + " ("), std::string::npos)
            << both.check.out;
        for (const std::string& line : file.listed) {
            EXPECT_NE(both.check.out.find("\n" + line + "\n"), std::string::npos) << line << "\n"
                                                                                  << both.check.out;
        }
    }
}

// A file that ends in part of a record is told too, before the failure.
TEST(PlausibilityRun, APartialLastRecordStillTellsWhatWasRead) {
    ScratchDir dir;
    quilmet::testing::PlaceInputs(dir, TextFile(240 * 3 + 100));
    const RunResult run = RunQuilmet(dir);
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(
        run.err,
        "quilmet: USER.BBS: 3 records with privilege byte 140 of 12 to 253 or 255, which gives "
        "PRIV00's value (the first: record 1)\n"
        "quilmet: USER.BBS: 3 records with a name of 36 bytes and no NUL (the first: record "
        "1)\n"
        "quilmet: USER.BBS: 1 record with a date of month 0 or above 12, or of day 0 (record 2)\n"
        "quilmet: USER.BBS does not look like a Maximus user file (3 of 3 records); see "
        "quilmet --check\n" +
            quilmet::testing::StandardErrorLine("Program Error: Tried to read beyond eof", dir));

    // A check lists the findings on standard output, and stops where the run
    // does: standard error has the run's failure alone.
    RunOptions checking;
    checking.arguments = {"--check"};
    const RunResult check = RunQuilmet(dir, checking);
    EXPECT_EQ(check.exitCode, 4);
    EXPECT_EQ(check.err,
              quilmet::testing::StandardErrorLine("Program Error: Tried to read beyond eof", dir));
    EXPECT_NE(check.out.find("  3 records with a name of 36 bytes and no NUL: 1, 2, 3\n"),
              std::string::npos)
        << check.out;
}

}  // namespace
