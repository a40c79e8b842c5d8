// The record writer's fast path: a run lays out its first record whole and
// from then on only the fields that come from the user record. That gives
// the bytes of the whole-record layout only if the table says truly which
// fields those are, and if the fast renderings agree with the general ones.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "config/config_line.h"
#include "convert/dbf_record.h"
#include "convert/decode_user_record.h"
#include "convert/record_layout.h"
#include "convert/user_record.h"
#include "convert/userlog_entry.h"
#include "record_builders.h"

namespace quilmet::convert {
namespace {

using namespace testing_support;

// std::mt19937 is defined to the bit, so these are the same users and
// configurations on every host.
using Random = std::mt19937;

// Each byte 0 about half the time and any value else: texts of every length,
// and numbers of every count of digits, negative ones too.
UserRecord RandomUser(Random& random) {
    UserRecord record;
    for (std::uint8_t& byte : record.bytes) {
        const std::uint32_t draw = random();
        byte = draw & 1u ? static_cast<std::uint8_t>(draw >> 8) : 0;
    }
    return record;
}

// A configuration: each key given or not, with a value in its range, beyond
// it, negative or malformed.
struct Configuration {
    UserlogEntry entry;
    PrivMap privMap{};
    PrivLevels privLevels = kDefaultPrivLevels;
};

Configuration RandomConfiguration(Random& random) {
    const std::string values[] = {
        "0",  "1",  "2",     "3",          "7",         "60", "255", "256", "300", "1439", "1440",
        "-1", "-5", "65535", "2147483647", "$FFFFFFFF", "N",  "F",   "Y",   "T",   "x",    ""};
    const std::string keys[] = {"CFG_LFEED", "TIME_LIMIT", "DL_LIMIT",   "CALL_LIMIT", "MINS_LIMIT",
                                "MEP_STYLE", "MEP_POINT",  "MEP_PROMPT", "MULT_LOGI"};
    Configuration configuration;
    SetEntryDefaults(configuration.entry);
    std::vector<std::string> lines;
    for (int i = 0; i < 12; ++i) {
        lines.push_back("PRIV" + std::to_string(i) + "=" + std::to_string(random() % 300));
    }
    for (int i = 1; i <= 6; ++i) {
        lines.push_back("CLS" + std::to_string(i) + "=" + std::to_string(random() % 256));
    }
    for (const std::string& key : keys) {
        lines.push_back(key + "=" + values[random() % std::size(values)]);
    }
    for (const std::string& line : lines) {
        if (random() % 2 == 0) {
            config::ApplyConfigLine(line, configuration.entry, configuration.privMap,
                                    configuration.privLevels);
        }
    }
    return configuration;
}

std::string Image(const DbfRecord& record) { return {record.bytes.begin(), record.bytes.end()}; }

std::string FieldOf(const std::string& image, std::size_t field) {
    return image.substr(kFieldPositions[field], kFields[field].width);
}

// The first field in which two images differ, for a failure message.
std::string FirstDifference(const std::string& got, const std::string& expected) {
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (FieldOf(got, i) != FieldOf(expected, i)) {
            return std::string(kFields[i].name) + ": \"" + FieldOf(got, i) + "\", expected \"" +
                   FieldOf(expected, i) + "\"";
        }
    }
    return got == expected ? "none" : "the deletion flag";
}

TEST(UserFieldLayoutTest, GivesTheWholeRecordsBytesForEveryUserAfterTheFirst) {
    Random random(8);
    for (int run = 0; run < 40; ++run) {
        SCOPED_TRACE(::testing::Message() << "configuration " << run);
        Configuration configuration = RandomConfiguration(random);
        UserlogEntry& entry = configuration.entry;
        DbfRecord image;
        DecodeUserFields(RandomUser(random), UserLayout::kMaximus2, configuration.privMap,
                         kDefaultPrivLevels, entry);
        LayOutRecord(entry, image);
        for (int user = 0; user < 250; ++user) {
            DecodeUserFields(RandomUser(random), UserLayout::kMaximus2, configuration.privMap,
                             kDefaultPrivLevels, entry);
            LayOutUserFields(entry, image);
            const std::string expected = LaidOut(entry);
            ASSERT_TRUE(Image(image) == expected) << "user " << user << ", first difference in "
                                                  << FirstDifference(Image(image), expected);
        }
    }
}

// Numbers at the edges of their fields, where the fast digit writer must cut
// as the general rendering does: the widest values, the most negative ones.
TEST(UserFieldLayoutTest, NumbersAtTheEdgesOfTheirFields) {
    const std::int32_t longs[] = {0,   1,  -1, 2097151, 2097152, -2097152,   1048576,
                                  999, -9, 59, 60,      -60,     2147483647, -2147483647 - 1};
    const std::uint8_t bytes[] = {0, 9, 10, 99, 100, 200, 248, 249, 250, 255};
    Configuration configuration;
    SetEntryDefaults(configuration.entry);
    for (std::size_t i = 0; i < configuration.privMap.size(); ++i) {
        configuration.privMap[i] = static_cast<std::uint8_t>(i * 23);
    }
    DbfRecord image;
    LayOutRecord(configuration.entry, image);
    for (std::int32_t value : longs) {
        for (std::uint8_t byte : bytes) {
            SCOPED_TRACE(::testing::Message() << "32-bit " << value << ", byte " << int(byte));
            // The minute count, the three scaled counters and every narrow number.
            const UserRecord record = MakeRecord({{186, Le32(value)},
                                                  {190, {0x03}},
                                                  {202, Le32(value)},
                                                  {206, Le32(~value)},
                                                  {210, Le32(value / 3)},
                                                  {128, {byte, byte}},
                                                  {134, {byte}},
                                                  {138, {0x18}},
                                                  {140, {byte}},
                                                  {174, {byte}},
                                                  {175, {byte}},
                                                  {176, {byte, 0}},
                                                  {178, {0, byte}},
                                                  {201, {byte}}});
            DecodeUserFields(record, UserLayout::kMaximus2, configuration.privMap,
                             kDefaultPrivLevels, configuration.entry);
            LayOutUserFields(configuration.entry, image);
            const std::string expected = LaidOut(configuration.entry);
            EXPECT_TRUE(Image(image) == expected) << FirstDifference(Image(image), expected);
        }
    }
}

// The fast path rests on the origin column: fields of the configuration and
// constant fields may be left in the image only if no user changes them, and
// a field may be called the user's only if some users differ in it.
TEST(FieldOriginTest, EachFieldVariesExactlyAsItsOriginSays) {
    Random random(11);
    std::vector<Configuration> configurations;
    for (int i = 0; i < 60; ++i) configurations.push_back(RandomConfiguration(random));
    std::vector<UserRecord> users;
    for (int i = 0; i < 300; ++i) users.push_back(RandomUser(random));

    // Every user under one configuration, and one user under every configuration.
    std::vector<std::string> byUser, byConfiguration;
    for (const UserRecord& user : users) {
        byUser.push_back(LaidOut(Decoded(user, configurations[0].privMap)));
    }
    for (Configuration& configuration : configurations) {
        DecodeUserFields(users[0], UserLayout::kMaximus2, configuration.privMap, kDefaultPrivLevels,
                         configuration.entry);
        byConfiguration.push_back(LaidOut(configuration.entry));
    }
    auto varies = [](const std::vector<std::string>& images, std::size_t field) {
        for (const std::string& image : images) {
            if (FieldOf(image, field) != FieldOf(images[0], field)) return true;
        }
        return false;
    };
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        SCOPED_TRACE(kFields[i].name);
        const bool fromUser = kFields[i].origin == Origin::kUserRecord;
        const bool configured = kFields[i].origin == Origin::kConfigured;
        EXPECT_EQ(varies(byUser, i), fromUser);
        // The user's privilege value is the user's own field, though the
        // privilege map it goes through is configured.
        const bool throughPrivMap = kFields[i].name == "SECURITY";
        EXPECT_EQ(varies(byConfiguration, i), configured || throughPrivMap);
    }
}

}  // namespace
}  // namespace quilmet::convert
