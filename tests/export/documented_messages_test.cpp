// Every message that can stand on row 20 is explained to the sysop, in the
// troubleshooting document and in the man page: the messages are composed
// here as the program composes them, with NAME for the file name and N for
// a number, and looked up in both documents.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/text_helpers.h"
#include "export/fatal_error.h"
#include "export/user_base.h"
#include "run_quilmet.h"

namespace {

using quilmet::run::ComposeFatalMessage;
using quilmet::run::DescribeIoError;

std::string Replaced(const std::string& text, const std::string& from, const std::string& to) {
    std::string result;
    std::size_t done = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, done)) {
        result.append(text, done, at - done).append(to);
        done = at + from.size();
    }
    return result.append(text, done, std::string::npos);
}

// Every distinct message, from every kind and every result code.
std::set<std::string> AllMessages() {
    std::set<std::string> messages = {
        "No Errors: a total of N records were output",
        "Abort requested by user......",
    };
    constexpr std::int16_t kLine = 12345;
    messages.insert(std::string(ComposeFatalMessage(1, "NAME", kLine).View()));
    messages.insert(std::string(ComposeFatalMessage(2, "N", kLine).View()));
    messages.insert(std::string(ComposeFatalMessage(3, "N", kLine).View()));
    messages.insert(Replaced(
        std::string(ComposeFatalMessage(4, "missing equal sign", kLine).View()), "12345", "N"));
    messages.insert(std::string(ComposeFatalMessage(5, "", kLine).View()));
    for (int code = 0; code <= 255; ++code) {
        const auto report = DescribeIoError(static_cast<std::uint8_t>(code), "NAME");
        const std::string message(ComposeFatalMessage(report.kind, report.text.View(), 0).View());
        messages.insert(Replaced(message, "(" + std::to_string(code) + ")", "(N)"));
    }
    // Maximus NG's user.db: the column named is COLUMN, the row's id N.
    using quilmet::console::DatabaseFault;
    // A side file is -SIDE (-journal, -wal or -shm), but where its mate is
    // named.
    for (int fault = 1; fault <= static_cast<int>(DatabaseFault::kOther); ++fault) {
        const auto kind = static_cast<DatabaseFault>(fault);
        std::vector<std::string_view> columns = {"COLUMN"};
        if (kind == DatabaseFault::kSideNotRegular || kind == DatabaseFault::kSideUnknown)
            columns = {"-SIDE"};
        if (kind == DatabaseFault::kSideUnpaired) columns = {"-wal", "-shm"};
        for (std::string_view column : columns) {
            const quilmet::console::DatabaseStatus status{kind, 12345, column};
            messages.insert(Replaced(
                std::string(quilmet::run::DatabaseMessage("NAME", status).View()), "12345", "N"));
        }
    }
    for (int fault = 1; fault <= static_cast<int>(quilmet::convert::RowFault::kNotAText); ++fault) {
        const quilmet::convert::RowVerdict verdict{static_cast<quilmet::convert::RowFault>(fault),
                                                   0};
        messages.insert(
            Replaced(Replaced(std::string(quilmet::run::RowMessage("NAME", 12345, verdict).View()),
                              "12345", "N"),
                     " name", " COLUMN"));
    }
    return messages;
}

std::string ReadSource(const char* path) {
    std::ifstream in(quilmet::testing::SourceRoot() / path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The man page's text with the escapes its messages use taken back.
std::string ManPageText() {
    std::string text = ReadSource("doc/quilmet.1");
    text = Replaced(text, "\\(dq", "\"");
    text = Replaced(text, "\\(aq", "'");
    text = Replaced(text, "\\-", "-");
    text = Replaced(text, "\\&", "");
    text = Replaced(text, "\\ ", " ");
    return text;
}

TEST(DocumentedMessages, EveryRowTwentyMessageIsInTheTroubleshootingAndTheManPage) {
    const std::set<std::string> messages = AllMessages();
    const std::string troubleshooting = ReadSource("doc/troubleshooting.md");
    const std::string manPage = ManPageText();
    ASSERT_FALSE(troubleshooting.empty());
    ASSERT_FALSE(manPage.empty());
    for (const std::string& message : messages) {
        EXPECT_NE(troubleshooting.find(message), std::string::npos)
            << "doc/troubleshooting.md lacks: " << message;
        EXPECT_NE(manPage.find(message), std::string::npos) << "doc/quilmet.1 lacks: " << message;
    }
}

}  // namespace
