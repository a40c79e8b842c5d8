// The texts of fatal errors: every kind, every result code, and the cuts
// that keep a message inside the status window's line.
#include "export/fatal_error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "dbase/dbf_format.h"

namespace {

using quilmet::run::ComposeFatalMessage;
using quilmet::run::DescribeIoError;

// Sixty-five characters whose every position is distinct enough to show
// where a cut happened.
const std::string kLongText = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!?#";
// The first sixty characters, ending in "x". It must stay below kLongText, because constants of
// one file that are built at run time are built in the order they are written.
const std::string kCutText = kLongText.substr(0, 60);

// One call of the composer and the message it must give. The line number appears only in messages
// of kind 4; the other kinds ignore it, whatever is passed.
struct KindCase {
    const char* name;
    std::uint8_t kind;
    std::string text;
    std::int32_t configLine;
    std::string expected;
};

// Kinds 1 to 4 put the text into a sentence, 98 puts "Program Error: " before it, and 99 and 255
// show it as it is. Every other kind tried gives one fixed sentence and drops the text. For the
// line number, 65537 would show as 1 if it were cut to 16 bits, and 2147483647 is the largest
// value its type holds.
TEST(ComposeFatalMessage, EveryKind) {
    // Taken from the constant so that the expected message follows it; the length 4034 is written
    // out in the expected texts.
    const std::string sum = std::to_string(quilmet::dbase::kExpectedTemplateSum);
    const KindCase cases[] = {
        {"missing file", 1, "UL_BLANK.DBF", 0, "Unable to find file \"UL_BLANK.DBF\""},
        {"template length", 2, "4000", 0,
         "UL_BLANK.DBF is incorrect length, should be 4034, but is 4000"},
        {"template sum", 3, "1234", 0,
         "UL_BLANK.DBF checksum is invalid, should be " + sum + ", but is 1234"},
        {"configuration line", 4, "missing equal sign", 12,
         "Config file error at line 12, missing equal sign"},
        {"configuration line, negative", 4, "x", -3, "Config file error at line -3, x"},
        {"configuration line past 16 bits", 4, "x", 65537, "Config file error at line 65537, x"},
        {"configuration line, largest", 4, "x", 2147483647,
         "Config file error at line 2147483647, x"},
        {"file state", 98, "File not open", 0, "Program Error: File not open"},
        {"file error", 99, "The disk seems to be full!!", 0, "The disk seems to be full!!"},
        {"operator abort", 255, "Abort requested by user......", 0,
         "Abort requested by user......"},
        {"unknown kind 5", 5, "USER.BBS", 0, "...don't know what though!!!"},
        {"unknown kind 0", 0, "", 0, "...don't know what though!!!"},
        {"unknown kind 97", 97, "x", 4, "...don't know what though!!!"},
        {"unknown kind 254", 254, kLongText, 0, "...don't know what though!!!"},
        {"empty text", 1, "", 0, "Unable to find file \"\""},
    };
    for (const KindCase& c : cases) {
        EXPECT_EQ(ComposeFatalMessage(c.kind, c.text, c.configLine).View(), c.expected) << c.name;
    }
}

// The limit applies to the inserted text and not to the finished message, so the words after it
// survive: for kind 1, 21 characters, the sixty kept and the closing quote make 82. The last two
// rows test the edge, where sixty characters pass unchanged and the sixty-first is lost.
TEST(ComposeFatalMessage, TextIsCutToSixtyCharactersBeforeComposing) {
    const std::string sum = std::to_string(quilmet::dbase::kExpectedTemplateSum);
    const KindCase cases[] = {
        {"missing file", 1, kLongText, 0, "Unable to find file \"" + kCutText + "\""},
        {"template length", 2, kLongText, 0,
         "UL_BLANK.DBF is incorrect length, should be 4034, but is " + kCutText},
        {"template sum", 3, kLongText, 0,
         "UL_BLANK.DBF checksum is invalid, should be " + sum + ", but is " + kCutText},
        {"configuration line", 4, kLongText, 7, "Config file error at line 7, " + kCutText},
        {"file state", 98, kLongText, 0, "Program Error: " + kCutText},
        {"file error", 99, kLongText, 0, kCutText},
        {"operator abort", 255, kLongText, 0, kCutText},
        {"exactly sixty kept whole", 99, kCutText, 0, kCutText},
        {"sixty-one loses the last", 99, kLongText.substr(0, 61), 0, kCutText},
    };
    for (const KindCase& c : cases) {
        EXPECT_EQ(ComposeFatalMessage(c.kind, c.text, c.configLine).View(), c.expected) << c.name;
    }
}

// A result code with the two halves of its report: the kind to hand to the composer and the text
// that goes with it.
struct CodeCase {
    std::uint8_t code;
    std::uint8_t kind;
    std::string text;
};

// Kind 98 belongs to codes 100 and 102 to 105, which will therefore show as program errors; 101
// and 106 lie among them but have kind 99. A code without a text of its own is not refused: it
// gets the "unknown" text with its number, up to 255, the largest the type holds.
TEST(DescribeIoError, EveryResultCode) {
    const CodeCase cases[] = {
        {0, 99, "error zero USER.BBS"},
        {2, 99, "File: USER.BBS not found"},
        {3, 99, "Path not found: USER.BBS"},
        {4, 99, "Too many files open"},
        {5, 99, "File access denied: USER.BBS"},
        {6, 99, "File handle error"},
        {12, 99, "Invalid file access code"},
        {15, 99, "Invalid drive number: USER.BBS"},
        {16, 99, "Can't remove current directory: USER.BBS"},
        {17, 99, "Can't rename across drives"},
        {100, 98, "Tried to read beyond eof"},
        {101, 99, "The disk seems to be full!!"},
        {102, 98, "File not assigned"},
        {103, 98, "File not open"},
        {104, 98, "File not open for input"},
        {105, 98, "File not open for output"},
        {106, 99, "Invalid numeric format in input file USER.BBS"},
        // Codes between the table's rows and past its end.
        {1, 99, "unknown I/O error (1) filename: USER.BBS"},
        {7, 99, "unknown I/O error (7) filename: USER.BBS"},
        {18, 99, "unknown I/O error (18) filename: USER.BBS"},
        {31, 99, "unknown I/O error (31) filename: USER.BBS"},
        {99, 99, "unknown I/O error (99) filename: USER.BBS"},
        {107, 99, "unknown I/O error (107) filename: USER.BBS"},
        {255, 99, "unknown I/O error (255) filename: USER.BBS"},
    };
    for (const CodeCase& c : cases) {
        const auto report = DescribeIoError(c.code, "USER.BBS");
        // The code is turned into an int for the failure message because a stream would print an
        // 8-bit number as a character.
        EXPECT_EQ(report.kind, c.kind) << "code " << int(c.code);
        EXPECT_EQ(report.text.View(), c.text) << "code " << int(c.code);
    }
}

// The name is cut before it goes into the text, so words after it, such as " not found", are kept.
// It also keeps these texts under the composer's limit of sixty: the longest here, for code 106,
// has 37 characters before the name and 57 in all.
TEST(DescribeIoError, FileNameIsCutToTwentyCharacters) {
    const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.BBS";  // 30 characters
    const std::string cut = "ABCDEFGHIJKLMNOPQRST";
    const CodeCase cases[] = {
        {0, 99, "error zero " + cut},
        {2, 99, "File: " + cut + " not found"},
        {3, 99, "Path not found: " + cut},
        {5, 99, "File access denied: " + cut},
        {15, 99, "Invalid drive number: " + cut},
        {16, 99, "Can't remove current directory: " + cut},
        {106, 99, "Invalid numeric format in input file " + cut},
        {255, 99, "unknown I/O error (255) filename: " + cut},
        // Rows that do not name the file are unaffected by its length.
        {4, 99, "Too many files open"},
        {100, 98, "Tried to read beyond eof"},
    };
    for (const CodeCase& c : cases) {
        const auto report = DescribeIoError(c.code, name);
        EXPECT_EQ(report.kind, c.kind) << "code " << int(c.code);
        EXPECT_EQ(report.text.View(), c.text) << "code " << int(c.code);
    }
    // The edge of the rule: a name of exactly twenty characters passes whole and gives the same
    // text as the longer name cut to it.
    EXPECT_EQ(DescribeIoError(2, name.substr(0, 20)).text.View(), "File: " + cut + " not found");
}

// Row 20 names a file by its path where that fits, else by its own name,
// never by a cut directory part.
TEST(ShownFileName, ThePathWhereItFitsElseTheFilesOwnName) {
    // The limit is the twenty characters that DescribeIoError allows a name. The second path has
    // 12 + 1 + 7 = 20 and stays whole; the third has 27, so only what follows its last slash is
    // shown.
    const struct {
        const char* path;
        const char* shown;
    } cases[] = {
        {"USER.BBS", "USER.BBS"},
        {"abcdefghijkl/user.db", "abcdefghijkl/user.db"},  // 20 characters
        {"/var/max/data/users/user.db", "user.db"},
        {"../maxdata/users/USER.BBS", "USER.BBS"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quilmet::run::ShownFileName(c.path), c.shown) << c.path;
        // Passes the shown name on to the report, to prove that it is not cut a second time. The
        // two limits have to agree: a longer one in ShownFileName would let a path through that
        // loses its end here.
        EXPECT_EQ(DescribeIoError(5, quilmet::run::ShownFileName(c.path)).text.View(),
                  std::string("File access denied: ") + c.shown)
            << c.path;
    }
}

// What a file error finally shows: the report passed through the composer.
TEST(DescribeIoError, ComposedWithItsKind) {
    // The kind must travel with the text, since it alone decides on the prefix: code 100 gives
    // kind 98 and gains "Program Error: ", while code 18 below gives kind 99 and is shown
    // unchanged. The line number 0 is not used by either kind.
    const auto beyondEnd = DescribeIoError(100, "USER.BBS");
    EXPECT_EQ(ComposeFatalMessage(beyondEnd.kind, beyondEnd.text, 0).View(),
              "Program Error: Tried to read beyond eof");
    const auto unknown = DescribeIoError(18, "USER.BBS");
    EXPECT_EQ(ComposeFatalMessage(unknown.kind, unknown.text, 0).View(),
              "unknown I/O error (18) filename: USER.BBS");
}

}  // namespace
