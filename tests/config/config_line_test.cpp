// What each configuration line does to the values it may set, and that it
// touches nothing else.
#include "config/config_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace quilmet::config {
namespace {

using convert::PrivMap;
using convert::UserlogEntry;

// Map and entry side by side, so that a write outside the map's twelve
// entries or the six class characters lands in watched bytes.
struct Targets {
    // Declared first, so that it lies before entry in memory and a write past entry 11 falls on
    // later bytes of the same struct, which SameBytes compares.
    PrivMap privMap{};
    UserlogEntry entry;
    convert::PrivLevels privLevels{};
};
// SameBytes compares with memcmp and the tests copy Targets freely; both are sound only while no
// member has a copy constructor of its own or owns memory elsewhere.
static_assert(std::is_trivially_copyable_v<Targets>);

// The value each test starts from. The levels are set here because SetEntryDefaults is given the
// entry alone, and the map stays at twelve zeros.
Targets StartUp() {
    Targets targets{};
    convert::SetEntryDefaults(targets.entry);
    targets.privLevels = convert::kDefaultPrivLevels;
    return targets;
}

// The values the configuration feeds, readable in a failure message.
std::string Describe(const Targets& t) {
    const UserlogEntry& e = t.entry;
    std::ostringstream out;
    out << "privMap";
    // A std::uint8_t goes to a stream as a character, so the bytes are widened to int to print as
    // numbers; the single-byte limits below need the same.
    for (std::uint8_t value : t.privMap) out << ' ' << int{value};
    out << " | classCodes(" << e.classCodes.Length() << ")";
    // Runs to the capacity and not to the length, so that a class character stored behind the
    // current length is shown too.
    for (std::size_t i = 0; i < e.classCodes.Capacity(); ++i) {
        // Taken as unsigned first, so that a byte such as 0xFF prints as 255 also where char is
        // signed.
        out << ' ' << int{static_cast<std::uint8_t>(e.classCodes.chars[i])};
    }
    out << " | lineFeeds " << e.lineFeeds << " timeLimit " << int{e.timeLimit} << " dlLimit "
        << e.dlLimit << " callLimit " << int{e.callLimit} << " minsLimit " << e.minsLimit
        << " mepStyle " << int{e.mepStyle} << " mepPoint " << int{e.mepPoint} << " mepPrompt "
        << e.mepPrompt << " multLogin " << e.multLogin << " codePage " << e.codePage;
    return out.str();
}

// Both sides are copies of one start-up value, so their padding agrees and
// a byte comparison sees every member.
bool SameBytes(const Targets& a, const Targets& b) {
    return std::memcmp(&a, &b, sizeof(Targets)) == 0;
}

// The lines of one case are applied in order to the same Targets, and expect makes the wanted
// change by hand on a second copy. A case therefore states only what differs from start-up;
// whatever it does not name must stay as it was.
struct LineCase {
    std::vector<std::string> lines;
    void (*expect)(Targets&);  // the change from the start-up values
};

// For cases whose end state equals the start-up state, whether the line was refused or set a value
// that was already there.
void Unchanged(Targets&) {}

// Forty zeros fill the value completely, so a digit put behind them is lost. It must stay defined
// above kLineCases, which reads it while being initialised: within one file, such objects are
// initialised in the order of their definitions.
const std::string kLongZeros(40, '0');

// The numbers show two different ways to shorten a value. TIME_LIMIT=65536 loses its upper bits
// first and gives 0, while 256 survives as 256 and is capped at 255. PRIV03=300 has no cap and
// keeps the low byte, 300 - 256 = 44. MINS_LIMIT=-5 becomes 65531 in 16 bits and is capped at
// 1439. MEP_STYLE=259 keeps its low byte, 3, and passes the range check; 4 does not and falls back
// to 1.
const LineCase kLineCases[] = {
    // One line each, and its effect on the start-up values.
    {{"TIME_LIMIT=30"}, [](Targets& t) { t.entry.timeLimit = 30; }},
    {{"time_limit=30"}, [](Targets& t) { t.entry.timeLimit = 30; }},
    {{"TIME_LIMIT=300"}, [](Targets& t) { t.entry.timeLimit = 255; }},
    {{"TIME_LIMIT=-1"}, [](Targets& t) { t.entry.timeLimit = 255; }},
    {{"TIME_LIMIT="}, [](Targets& t) { t.entry.timeLimit = 0; }},
    {{"MINS_LIMIT=1440"}, [](Targets& t) { t.entry.minsLimit = 1439; }},
    {{"MINS_LIMIT=1439"}, [](Targets& t) { t.entry.minsLimit = 1439; }},
    {{"MINS_LIMIT=-5"}, [](Targets& t) { t.entry.minsLimit = 1439; }},
    {{"MEP_STYLE=3"}, [](Targets& t) { t.entry.mepStyle = 3; }},
    {{"MEP_STYLE=4"}, [](Targets& t) { t.entry.mepStyle = 1; }},
    {{"MEP_POINT=2"}, [](Targets& t) { t.entry.mepPoint = 2; }},
    {{"MEP_POINT=3"}, [](Targets& t) { t.entry.mepPoint = 1; }},
    {{"DL_LIMIT=65536"}, [](Targets& t) { t.entry.dlLimit = 65536; }},
    {{"PRIV05=20"}, [](Targets& t) { t.privMap[5] = 20; }},
    {{"PRIV_LEVELS=5,6,7,8,9,10,11,12,13,14,15,16"},
     [](Targets& t) { t.privLevels = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}; }},
    {{"PRIV_LEVELS=0,1,2,3,4,5,6,7,8,9,10,11", "PRIV_LEVELS=bad"},
     [](Targets& t) { t.privLevels = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}; }},
    {{"PRIV5=20"}, [](Targets& t) { t.privMap[5] = 20; }},
    {{"PRIV=7"}, [](Targets& t) { t.privMap[0] = 7; }},
    {{"PRIV03=300"}, [](Targets& t) { t.privMap[3] = 44; }},
    {{"CLS1=65"}, [](Targets& t) { t.entry.classCodes.chars[0] = 'A'; }},
    {{"CFG_LFEED=no"}, [](Targets& t) { t.entry.lineFeeds = false; }},
    {{"CFG_LFEED=False"}, [](Targets& t) { t.entry.lineFeeds = false; }},
    {{"MEP_PROMPT=F"}, [](Targets& t) { t.entry.mepPrompt = false; }},
    {{"MULT_LOGI=Yes"}, [](Targets& t) { t.entry.multLogin = true; }},
    {{"MULT_LOGIN=Y"}, Unchanged},
    {{"TIME_LIMIT;=5"}, [](Targets& t) { t.entry.timeLimit = 0; }},

    // Blanks are never removed.
    {{"TIME_LIMIT =30"}, Unchanged},
    {{"TIME_LIMIT= 30"}, [](Targets& t) { t.entry.timeLimit = 30; }},
    {{"TIME_LIMIT=30 ;thirty minutes"}, [](Targets& t) { t.entry.timeLimit = 0; }},
    {{"TIME_LIMIT=30;thirty minutes"}, [](Targets& t) { t.entry.timeLimit = 30; }},
    {{"PRIV5 =20"}, [](Targets& t) { t.privMap[0] = 20; }},  // index "5 " is malformed
    {{" ;x=1"}, Unchanged},

    // Later lines win; some flags only go one way.
    {{"TIME_LIMIT=30", "TIME_LIMIT=45"}, [](Targets& t) { t.entry.timeLimit = 45; }},
    {{"PRIV2=9", "PRIV02=8"}, [](Targets& t) { t.privMap[2] = 8; }},
    {{"CFG_LFEED=N", "CFG_LFEED=Y"}, [](Targets& t) { t.entry.lineFeeds = false; }},
    {{"MEP_PROMPT=no", "MEP_PROMPT=yes"}, [](Targets& t) { t.entry.mepPrompt = false; }},
    {{"MULT_LOGI=t", "MULT_LOGI=F"}, [](Targets& t) { t.entry.multLogin = true; }},
    {{"CFG_LFEED=Yes", "MEP_PROMPT=T", "MULT_LOGI=No"}, Unchanged},
    {{"CFG_LFEED=", "MEP_PROMPT=", "MULT_LOGI="}, Unchanged},
    {{"cfg_lfeed=n", "mult_logi=y"},
     [](Targets& t) {
         // Keys and values are both in lower case here, so this covers the case folding of each
         // side at once.
         t.entry.lineFeeds = false;
         t.entry.multLogin = true;
     }},

    // Wrap-around and caps at the edges of the 16-bit number.
    {{"TIME_LIMIT=256"}, [](Targets& t) { t.entry.timeLimit = 255; }},
    {{"TIME_LIMIT=65536"}, [](Targets& t) { t.entry.timeLimit = 0; }},
    {{"CALL_LIMIT=7"}, [](Targets& t) { t.entry.callLimit = 7; }},
    {{"CALL_LIMIT=300"}, [](Targets& t) { t.entry.callLimit = 255; }},
    {{"CALL_LIMIT=-2"}, [](Targets& t) { t.entry.callLimit = 254; }},
    {{"MINS_LIMIT=65535"}, [](Targets& t) { t.entry.minsLimit = 1439; }},
    {{"MINS_LIMIT=600"}, [](Targets& t) { t.entry.minsLimit = 600; }},
    {{"MEP_STYLE=259"}, [](Targets& t) { t.entry.mepStyle = 3; }},
    {{"MEP_STYLE=-1"}, [](Targets& t) { t.entry.mepStyle = 1; }},
    {{"MEP_STYLE=0", "MEP_POINT=0"},
     [](Targets& t) {
         // 0 is a valid choice for both and must not be taken for a missing value, which would
         // bring back the start-up 1.
         t.entry.mepStyle = 0;
         t.entry.mepPoint = 0;
     }},
    {{"DL_LIMIT=-1"}, [](Targets& t) { t.entry.dlLimit = -1; }},
    {{"DL_LIMIT=$7fffffff"}, [](Targets& t) { t.entry.dlLimit = 0x7FFFFFFF; }},
    // The value keeps 40 characters: the trailing 7 is cut off.
    {{"DL_LIMIT=" + kLongZeros + "7"}, [](Targets& t) { t.entry.dlLimit = 0; }},
    {{"TIME_LIMIT=30x"}, [](Targets& t) { t.entry.timeLimit = 0; }},
    {{std::string("TIME_LIMIT=30\0", 14)}, [](Targets& t) { t.entry.timeLimit = 0; }},
    {{"TIME_LIMIT==30"}, [](Targets& t) { t.entry.timeLimit = 0; }},
    {{"=30"}, Unchanged},

    // Privilege and class indexes that address an entry.
    {{"PRIV00=1", "PRIV11=111", "PRIV$B=9"},
     [](Targets& t) {
         // $B is hexadecimal 11, so the third line addresses the same entry as PRIV11 and replaces
         // its 111 with 9.
         t.privMap[0] = 1;
         t.privMap[11] = 9;
     }},
    {{"PRIV051=5"}, [](Targets& t) { t.privMap[5] = 5; }},  // characters 5 and 6 only
    {{"PRIV0A=3"}, [](Targets& t) { t.privMap[0] = 3; }},
    {{"CLS6=90", "CLS2=321"},
     [](Targets& t) {
         // CLS counts from 1 and chars from 0: CLS6 sets chars[5], and 90 is 'Z'. CLS2=321 keeps
         // the low byte, 321 - 256 = 65, which is 'A'. The characters are set one by one so that
         // nothing else in classCodes changes in the expected value.
         t.entry.classCodes.chars[5] = 'Z';
         t.entry.classCodes.chars[1] = 'A';
     }},

    // Indexes that address nothing change nothing at all.
    {{"PRIV12=5"}, Unchanged},
    {{"PRIV99=5"}, Unchanged},
    {{"PRIV-1=5"}, Unchanged},
    {{"PRIV$C=5"}, Unchanged},
    {{"PRIV$FF=5"}, Unchanged},
    {{"CLS0=65"}, Unchanged},
    {{"CLS7=65"}, Unchanged},
    {{"CLS9=65"}, Unchanged},
    {{"CLS=65"}, Unchanged},
    {{"CLSX=65"}, Unchanged},
    {{"CLS-=65"}, Unchanged},

    // The board's code page: every page of the table, and what is not one.
    {{"CODE_PAGE=437"}, [](Targets& t) { t.entry.codePage = 437; }},
    {{"code_page=865"}, [](Targets& t) { t.entry.codePage = 865; }},
    {{"CODE_PAGE= 850"}, [](Targets& t) { t.entry.codePage = 850; }},
    {{"CODE_PAGE=$352"}, [](Targets& t) { t.entry.codePage = 850; }},
    // Only the whole number names a page: not its low 16 bits.
    {{"CODE_PAGE=66386"}, Unchanged},
    {{"CODE_PAGE=65973"}, Unchanged},
    // Nor a negative number's: -65099 and -64686 end in the bits of 437 and 850.
    {{"CODE_PAGE=-65099"}, Unchanged},
    {{"CODE_PAGE=850", "CODE_PAGE=-64686"}, Unchanged},
    {{"CODE_PAGE=850", "CODE_PAGE=66386"}, Unchanged},
    {{"CODE_PAGE=850", "CODE_PAGE=866"}, [](Targets& t) { t.entry.codePage = 866; }},
    {{"CODE_PAGE=850", "CODE_PAGE=1252"}, Unchanged},  // a later line wins: the template's
    {{"CODE_PAGE=850 ; Western Europe"}, Unchanged},
    {{"CODE_PAGE="}, Unchanged},
    {{"CODE_PAGE=0"}, Unchanged},
    {{"CODE_PAGE =850"}, Unchanged},
    {{"CODEPAGE=850"}, Unchanged},

    // Empty and comment lines.
    {{""}, Unchanged},
    {{";TIME_LIMIT=5"}, Unchanged},
    {{";no equal sign"}, Unchanged},
};

// Applies the lines of each case to one copy of the start-up values and the case's expect to
// another, then compares the two copies whole. That is how a write to a value the key does not own
// comes to light, without a check for each member.
TEST(ApplyConfigLineTest, EachLineChangesOnlyWhatItsKeySets) {
    for (const LineCase& c : kLineCases) {
        std::string shown;
        // The brackets make leading and trailing blanks visible in the trace, and many cases
        // differ by nothing else.
        for (const std::string& line : c.lines) shown += "[" + line + "]";
        SCOPED_TRACE(shown);

        // Both sides must be copied from this one object. Two separate calls of StartUp could
        // leave different padding bytes and make SameBytes fail with all members equal.
        const Targets start = StartUp();
        Targets actual = start;
        for (const std::string& line : c.lines) {
            // Guards the table itself: a line refused for want of an equal sign would pass as
            // Unchanged for the wrong reason. Empty lines and those that begin with a semicolon
            // are skipped before the equal sign is looked for, so they may stand in the table.
            EXPECT_NE(
                ApplyConfigLine(line, actual.entry, actual.privMap, actual.privLevels).outcome,
                LineOutcome::kMissingEqualSign);
        }
        Targets expected = start;
        c.expect(expected);

        // The text comparison names the value that went wrong. The byte comparison after it also
        // covers what Describe leaves out, such as privLevels.
        EXPECT_EQ(Describe(actual), Describe(expected));
        EXPECT_TRUE(SameBytes(actual, expected)) << "a value outside the configured ones changed";
    }
}

// Only a semicolon in the first column makes a comment line. With a blank before it, or a key, the
// line is an ordinary one and needs its equal sign.
TEST(ApplyConfigLineTest, LineWithoutEqualSignIsReportedAndChangesNothing) {
    // The zero byte is built with a count, because the literal "\0" would turn into an empty
    // string, and an empty line is skipped instead of reported.
    const std::string lines[] = {
        "TIME_LIMIT", "   ", "\t", " ;comment", "TIME_LIMIT;comment", std::string(1, '\0'), "\n"};
    for (const std::string& line : lines) {
        SCOPED_TRACE("[" + line + "]");
        const Targets start = StartUp();
        Targets actual = start;
        EXPECT_EQ(ApplyConfigLine(line, actual.entry, actual.privMap, actual.privLevels).outcome,
                  LineOutcome::kMissingEqualSign);
        EXPECT_TRUE(SameBytes(actual, start));
    }
}

// Indexes just outside the valid ones are the interesting part: 12 and -1 for PRIV, 0 and 7 for
// CLS. Each line must be refused with kIndexOutOfRange and leave the patterned bytes as they are.
TEST(ApplyConfigLineTest, NothingOutsideTheValuesUnderPatternedStart) {
    // Start from non-default bytes everywhere, so that a stray write of 0 or
    // of the start-up value would show as well.
    Targets start = StartUp();
    // No byte of the map is 0 now, so a 0 written to any entry by mistake changes the comparison.
    start.privMap.fill(0x5A);
    start.entry.classCodes = "QRSTUV";
    start.entry.word128 = 0xA5A5;
    start.entry.byte174 = 0x77;
    start.entry.fixedNumber139 = 0x66;
    for (const char* line :
         {"PRIV12=0", "PRIV-1=0", "PRIV$C=0", "CLS0=0", "CLS7=0", "CLS=0", "CLS9=0"}) {
        SCOPED_TRACE(line);
        Targets actual = start;
        // The outcome is checked along with the bytes, because a line refused for another reason,
        // such as an unknown key, would leave them unchanged as well.
        EXPECT_EQ(ApplyConfigLine(line, actual.entry, actual.privMap, actual.privLevels).outcome,
                  LineOutcome::kIndexOutOfRange);
        EXPECT_TRUE(SameBytes(actual, start));
    }
}

// What a line did, as quilmet --check tells it: the outcome, and for a
// number the value written and the value set.
TEST(ApplyConfigLineTest, VerdictTellsWhatTheLineDid) {
    using O = LineOutcome;
    // written and applied are compared only for the outcomes that report them: both for
    // kNumberChanged, applied alone for kIndexNotANumber. In the other rows the zeros are not
    // looked at, so TIME_LIMIT=30 may show 0 and 0. MINS_LIMIT=-5 is a full example: written -5,
    // applied 1439.
    const struct {
        std::string line;
        LineOutcome outcome;
        std::int32_t written;
        std::int32_t applied;
    } cases[] = {
        {"", O::kSkipped, 0, 0},
        {";TIME_LIMIT=5", O::kSkipped, 0, 0},
        {"TIME_LIMIT", O::kMissingEqualSign, 0, 0},
        {"TIME_LIMIT=30", O::kApplied, 0, 0},
        {"DL_LIMIT=-7", O::kApplied, 0, 0},
        {"DL_LIMIT=$FFFFFFFF", O::kApplied, 0, 0},
        {"MINS_LIMIT=1439", O::kApplied, 0, 0},
        {"CFG_LFEED=no", O::kApplied, 0, 0},
        {"MULT_LOGI=yes", O::kApplied, 0, 0},
        {"TIMELIMIT=30", O::kUnknownKey, 0, 0},
        {"MULT_LOGIN=Y", O::kUnknownKey, 0, 0},
        {"TIME_LIMIT =30", O::kBlankAroundKey, 0, 0},
        {" TIME_LIMIT=30", O::kBlankAroundKey, 0, 0},
        {"\tCLS1=65", O::kBlankAroundKey, 0, 0},
        {"\xEF\xBB\xBFTIME_LIMIT=30", O::kByteOrderMark, 0, 0},
        {"\xEF\xBB\xBF;comment=1", O::kUnknownKey, 0, 0},
        {"PRIV12=5", O::kIndexOutOfRange, 0, 0},
        {"CLS7=65", O::kIndexOutOfRange, 0, 0},
        {"CLSX=65", O::kIndexOutOfRange, 0, 0},
        {"PRIV=7", O::kIndexNotANumber, 0, 7},
        {"PRIVILEGE=7", O::kIndexNotANumber, 0, 7},
        {"TIME_LIMIT=30 ; comment", O::kNotANumber, 0, 0},
        {"TIME_LIMIT=", O::kNotANumber, 0, 0},
        {"MEP_STYLE=x", O::kNotANumber, 0, 0},
        {"DL_LIMIT=2147483648", O::kNotANumber, 0, 0},
        {"TIME_LIMIT=300", O::kNumberChanged, 300, 255},
        {"TIME_LIMIT=-1", O::kNumberChanged, -1, 255},
        {"TIME_LIMIT=65536", O::kNumberChanged, 65536, 0},
        {"CALL_LIMIT=1000", O::kNumberChanged, 1000, 255},
        {"MINS_LIMIT=-5", O::kNumberChanged, -5, 1439},
        {"MEP_STYLE=4", O::kNumberChanged, 4, 1},
        {"MEP_POINT=3", O::kNumberChanged, 3, 1},
        {"PRIV03=300", O::kNumberChanged, 300, 44},
        {"CLS1=321", O::kNumberChanged, 321, 65},
        // One-way switches: asking for the state in force says what is so.
        {"CFG_LFEED=Y", O::kApplied, 0, 0},
        {"MULT_LOGI=N", O::kApplied, 0, 0},
        {"CFG_LFEED=off", O::kNoEffect, 0, 0},
        {"MEP_PROMPT=", O::kNoEffect, 0, 0},
        {"MULT_LOGI=1", O::kNoEffect, 0, 0},
        {"CODE_PAGE=852", O::kApplied, 0, 0},
        {"CODE_PAGE=66388", O::kUnknownCodePage, 0, 0},
        {"CODE_PAGE=1252", O::kUnknownCodePage, 0, 0},
        {"CODE_PAGE=850 ", O::kUnknownCodePage, 0, 0},
        {"CODE_PAGE=", O::kUnknownCodePage, 0, 0},
        {"CODE_PAGE =850", O::kBlankAroundKey, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("[" + c.line + "]");
        // Fresh for each row: after CFG_LFEED=no, the later CFG_LFEED=Y would be kNoEffect where
        // the table expects kApplied.
        Targets actual = StartUp();
        const LineVerdict verdict =
            ApplyConfigLine(c.line, actual.entry, actual.privMap, actual.privLevels);
        // Compared as int so that a failure prints the number of the outcome.
        EXPECT_EQ(static_cast<int>(verdict.outcome), static_cast<int>(c.outcome));
        if (c.outcome == O::kNumberChanged) {
            EXPECT_EQ(verdict.written, c.written);
        }
        // A PRIV line whose index is no number still sets entry 0, so the verdict has to tell the
        // value that went there: 7 for PRIV=7.
        if (c.outcome == O::kNumberChanged || c.outcome == O::kIndexNotANumber) {
            EXPECT_EQ(verdict.applied, c.applied);
        }
    }
}

// Once a switch is turned, a line that would turn it back changes nothing,
// and says so.
TEST(ApplyConfigLineTest, SwitchTurnedBackIsNoted) {
    // The first line of a pair turns the switch away from its start-up state, the second asks for
    // that state again.
    const std::pair<const char*, const char*> cases[] = {{"CFG_LFEED=N", "CFG_LFEED=Y"},
                                                         {"MEP_PROMPT=F", "MEP_PROMPT=T"},
                                                         {"MULT_LOGI=Y", "MULT_LOGI=No"}};
    for (const auto& [turn, back] : cases) {
        SCOPED_TRACE(back);
        Targets actual = StartUp();
        EXPECT_EQ(ApplyConfigLine(turn, actual.entry, actual.privMap, actual.privLevels).outcome,
                  LineOutcome::kApplied);
        // Taken between the two lines, because the second must keep what the first one did; a
        // comparison with the start-up values would fail here.
        const Targets turned = actual;
        EXPECT_EQ(ApplyConfigLine(back, actual.entry, actual.privMap, actual.privLevels).outcome,
                  LineOutcome::kNoEffect);
        EXPECT_TRUE(SameBytes(actual, turned));
    }
}

// PRIV_LEVELS takes twelve ascending levels 0 to 65535; anything else is a
// malformed line, and the levels stay as they were.
TEST(ApplyConfigLineTest, PrivLevelsTakesTwelveAscendingLevels) {
    // The first two rows of the table both spell out these levels. They run from 0 to 65535, so
    // the two ends of the allowed range are accepted as well.
    const convert::PrivLevels custom{0,    1000, 2000, 3000, 4000,  5000,
                                     6000, 7000, 8000, 9000, 10000, 65535};
    // Blanks and tabs around a number and a comment behind the last one are accepted. The refused
    // rows each break one thing in the good list: eleven or thirteen numbers, 65536, a falling
    // pair, an equal pair, a minus sign, an empty place, blanks for commas, a hexadecimal 0, and
    // 65535 written with six digits.
    const struct {
        std::string line;
        bool applied;
    } cases[] = {
        {"PRIV_LEVELS=0,1000,2000,3000,4000,5000,6000,7000,8000,9000,10000,65535", true},
        {"priv_levels= 0 , 1000,2000,3000,4000,5000,6000,7000,8000,9000,10000,\t65535 ; ours",
         true},
        {"PRIV_LEVELS=0,1000,2000,3000,4000,5000,6000,7000,8000,9000,10000", false},  // 11
        {"PRIV_LEVELS=0,1000,2000,3000,4000,5000,6000,7000,8000,9000,10000,65535,65535", false},
        {"PRIV_LEVELS=0,1000,2000,3000,4000,5000,6000,7000,8000,9000,10000,65536", false},
        {"PRIV_LEVELS=0,1000,2000,3000,4000,5000,6000,7000,9000,8000,10000,65535", false},
        {"PRIV_LEVELS=0,1000,1000,3000,4000,5000,6000,7000,8000,9000,10000,65535", false},
        {"PRIV_LEVELS=-1,1000,2000,3000,4000,5000,6000,7000,8000,9000,10000,65535", false},
        {"PRIV_LEVELS=0,1000,,3000,4000,5000,6000,7000,8000,9000,10000,65535", false},
        {"PRIV_LEVELS=0 1000 2000 3000 4000 5000 6000 7000 8000 9000 10000 65535", false},
        {"PRIV_LEVELS=$0,1000,2000,3000,4000,5000,6000,7000,8000,9000,10000,65535", false},
        {"PRIV_LEVELS=0,1000,2000,3000,4000,5000,6000,7000,8000,9000,10000,065535", false},
        {"PRIV_LEVELS=", false},
        {"PRIV_LEVELS", false},  // no equal sign: that verdict first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("[" + c.line + "]");
        Targets actual = StartUp();
        // A copy of actual and not a second StartUp, so that the padding agrees in the byte
        // comparison below.
        const Targets start = actual;
        const LineOutcome outcome =
            ApplyConfigLine(c.line, actual.entry, actual.privMap, actual.privLevels).outcome;
        if (c.applied) {
            EXPECT_EQ(outcome, LineOutcome::kApplied);
            EXPECT_EQ(actual.privLevels, custom);
            // The levels have been checked; putting the old ones back lets the one comparison
            // below serve accepted and refused rows alike.
            actual.privLevels = start.privLevels;
        } else {
            // Two outcomes are possible here, kMalformedLevels and, for the row without an equal
            // sign, kMissingEqualSign. The calls after the loop tell them apart.
            EXPECT_NE(outcome, LineOutcome::kApplied);
        }
        EXPECT_TRUE(SameBytes(actual, start)) << "a value besides the levels changed";
    }
    Targets bare = StartUp();
    EXPECT_EQ(ApplyConfigLine("PRIV_LEVELS=1,2", bare.entry, bare.privMap, bare.privLevels).outcome,
              LineOutcome::kMalformedLevels);
    EXPECT_EQ(ApplyConfigLine("PRIV_LEVELS", bare.entry, bare.privMap, bare.privLevels).outcome,
              LineOutcome::kMissingEqualSign);
}

}  // namespace
}  // namespace quilmet::config
