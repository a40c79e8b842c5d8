// How a terminal's bytes become keys, without a terminal.
#include "console/terminal_calls.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"

namespace quilmet::console {
namespace {

// The bytes a terminal has sent, read one at a time; -1 once they are used
// up, as a poll that times out. The waits asked for are noted.
std::string typed;
std::size_t readSoFar = 0;
std::vector<int> waits;

int NextTypedByte(int waitMs) {
    waits.push_back(waitMs);
    if (readSoFar == typed.size()) return -1;
    return static_cast<unsigned char>(typed[readSoFar++]);
}

TEST(DecodeTerminalKeyTest, SequencesAreOneKeyAndALoneEscHoldsTheByteBehindIt) {
    const struct {
        const char* name;
        std::string bytes;
        std::vector<int> keys;  // poll after poll, until nothing is left
    } cases[] = {
        {"nothing typed", "", {}},
        {"a letter", "a", {'a'}},
        {"Ctrl-C", "\x03", {3}},
        {"a lone Esc", "\x1b", {kEscapeKey}},
        {"Esc, then a letter: the letter is the next key", "\x1bx", {kEscapeKey, 'x'}},
        {"Esc Esc: two Esc keys", "\x1b\x1b", {kEscapeKey, kEscapeKey}},
        {"an arrow key", "\x1b[A", {0}},
        {"a key with parameters", "\x1b[15;5~", {0}},
        {"a function key", "\x1bOP", {0}},
        {"an arrow, then Esc", "\x1b[B\x1b", {0, kEscapeKey}},
        {"a sequence cut short", "\x1b[1;", {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        typed = c.bytes;
        readSoFar = 0;
        Console console;
        std::vector<int> keys;
        for (int key = DecodeTerminalKey(console, NextTypedByte); key >= 0;
             key = DecodeTerminalKey(console, NextTypedByte)) {
            keys.push_back(key);
        }
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(readSoFar, c.bytes.size()) << "every byte is consumed";
        EXPECT_EQ(console.heldKey, -1);
    }
}

TEST(DecodeTerminalKeyTest, OnlyTheBytesAfterAnEscAreWaitedFor) {
    typed = "a\x1b[A";
    readSoFar = 0;
    waits.clear();
    Console console;
    EXPECT_EQ(DecodeTerminalKey(console, NextTypedByte), 'a');
    EXPECT_EQ(waits, std::vector<int>{0});
    EXPECT_EQ(DecodeTerminalKey(console, NextTypedByte), 0);
    EXPECT_EQ(waits, (std::vector<int>{0, 0, 30, 30}));
}

}  // namespace
}  // namespace quilmet::console
