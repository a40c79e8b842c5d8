// The key poll's throttle, shared by both platforms: the keyboard is asked
// at most once per interval while it is found empty, and at once behind a
// look that found a key, so that keys typed ahead are read one per poll.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "console/console.h"

namespace {

using quilmet::console::KeyLookIsDue;
using quilmet::console::KeyPollThrottle;
using quilmet::console::NoteKeyLook;

struct Poll {
    std::int64_t now;
    bool due;       // whether this poll looks
    bool findsKey;  // what the look finds, when it looks
};

TEST(KeyPollThrottle, OnlyAnEmptyLookHoldsOffTheNext) {
    constexpr std::int64_t kInterval = 2;
    const struct {
        const char* name;
        std::vector<Poll> polls;
    } cases[] = {
        {"the first poll looks", {{0, true, false}}},
        {"behind an empty look, polls wait out the interval",
         {{100, true, false}, {100, false, false}, {101, false, false}, {102, true, false}}},
        // "x" then Esc typed ahead, polled within the same millisecond: the
        // Esc is read by the second poll, not left behind.
        {"behind a found key, the next poll looks at once",
         {{100, true, true}, {100, true, true}, {100, true, false}, {101, false, false}}},
        {"a key found after the interval, then the queue empty",
         {{10, true, false},
          {12, true, true},
          {12, true, false},
          {13, false, false},
          {14, true, false}}},
        {"a clock that goes back does not let the empty keyboard be asked each time",
         {{50, true, false}, {49, false, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyPollThrottle throttle;
        for (std::size_t i = 0; i < c.polls.size(); ++i) {
            const Poll& poll = c.polls[i];
            SCOPED_TRACE("poll " + std::to_string(i + 1));
            const bool due = KeyLookIsDue(throttle, poll.now, kInterval);
            EXPECT_EQ(due, poll.due);
            if (due) NoteKeyLook(throttle, poll.now, poll.findsKey);
        }
    }
}

// The interval the run polls with: a key typed while the records are
// converted is seen within a few milliseconds (a small board is done in
// tens of them), and the empty keyboard is not asked on every record.
TEST(KeyPollThrottle, TheRunLooksEveryFewMilliseconds) {
    KeyPollThrottle throttle;
    NoteKeyLook(throttle, 1000, false);
    EXPECT_FALSE(KeyLookIsDue(throttle, 1000, quilmet::console::kKeyPollIntervalMs));
    EXPECT_TRUE(KeyLookIsDue(throttle, 1002, quilmet::console::kKeyPollIntervalMs))
        << "a key waits more than 2 ms";
}

}  // namespace
