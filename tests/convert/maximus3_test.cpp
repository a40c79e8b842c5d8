// Maximus 3's records: which layout a user file has, and the privilege from
// the level at 404 through the classes, everything else as Maximus 2 reads.
#include <gtest/gtest.h>

#include <cstdint>

#include "convert/decode_user_record.h"
#include "convert/user_record.h"
#include "convert/userlog_entry.h"
#include "record_builders.h"

namespace quilmet::convert {
namespace {

using namespace testing_support;

// Maximus 3's shipped ACCESS.CTL, as the tests state it.
constexpr PrivLevels kShippedClasses{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 65535};

TEST(UserLayoutTest, TheFirstRecordsStructLenAndTheFileSizeDecide) {
    const struct {
        std::uint64_t size;
        std::uint8_t structLen;
        UserLayout layout;
    } cases[] = {
        {460, 23, UserLayout::kMaximus3},
        {460 * 20000, 23, UserLayout::kMaximus3},
        {460 * 3 + 1, 23, UserLayout::kMaximus2},  // not whole records of 460
        {460 * 3 - 240, 23, UserLayout::kMaximus2},
        {240 * 25, 23, UserLayout::kMaximus2},  // a multiple of 240 but not of 460
        {240 * 10, 12, UserLayout::kMaximus2},  // Maximus 2's own struct_len
        {240 * 23, 12, UserLayout::kMaximus2},  // ... in a file of whole 460-byte records
        {460 * 3, 0, UserLayout::kMaximus2},
        {240 * 10, 0, UserLayout::kMaximus2},  // no record, or struct_len never set
        {0, 0, UserLayout::kMaximus2},
        {600 * 4, 30, UserLayout::kMaximus2},  // a length no Maximus writes
        {5100, 255, UserLayout::kMaximus2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size << " bytes, struct_len " << int(c.structLen));
        EXPECT_EQ(UserLayoutOf(c.size, c.structLen), c.layout);
    }
    EXPECT_EQ(RecordSizeOf(UserLayout::kMaximus2), 240u);
    EXPECT_EQ(RecordSizeOf(UserLayout::kMaximus3), 460u);
    EXPECT_EQ(kDefaultPrivLevels, kShippedClasses);
}

// At, just below and just above every class boundary.
TEST(PrivilegeLevelTest, TheHighestClassNotAboveTheLevel) {
    const struct {
        std::uint16_t level;
        std::uint8_t index;
    } cases[] = {
        {0, 0},  {1, 0},  {9, 0},    {10, 1},   {11, 1},    {19, 1},     {20, 2},
        {29, 2}, {30, 3}, {31, 3},   {39, 3},   {40, 4},    {49, 4},     {50, 5},
        {59, 5}, {60, 6}, {69, 6},   {70, 7},   {79, 7},    {80, 8},     {89, 8},
        {90, 9}, {99, 9}, {100, 10}, {101, 10}, {1000, 10}, {65534, 10}, {65535, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << c.level);
        EXPECT_EQ(PrivilegeIndexOfLevel(c.level, kShippedClasses), c.index);
    }
}

TEST(PrivilegeLevelTest, ABoardsOwnClasses) {
    const PrivLevels own{5, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 2000};
    const struct {
        std::uint16_t level;
        std::uint8_t index;
    } cases[] = {
        {0, 0},   {4, 0},   {5, 0},     {99, 0},    {100, 1},   {199, 1},    {200, 2},
        {555, 5}, {999, 9}, {1000, 10}, {1999, 10}, {2000, 11}, {65535, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << c.level);
        EXPECT_EQ(PrivilegeIndexOfLevel(c.level, own), c.index);
    }
}

// The level at 404 through the classes chooses the map's entry; byte 140,
// Maximus 3's unused copy of the old privilege, does not; Maximus 2's
// records are read as before, whatever bytes 240 to 459 hold.
TEST(PrivilegeLevelTest, EachLayoutReadsItsOwnPrivilege) {
    PrivMap privMap;
    for (std::size_t i = 0; i < privMap.size(); ++i) {
        privMap[i] = static_cast<std::uint8_t>(100 + i);
    }
    const struct {
        const char* name;
        UserLayout layout;
        std::uint8_t byte140;
        std::uint16_t level;
        std::uint8_t privValue;
    } cases[] = {
        {"Maximus 3, a sysop", UserLayout::kMaximus3, 3, 100, 110},
        {"Maximus 3, a normal user", UserLayout::kMaximus3, 10, 35, 103},
        {"Maximus 3, hidden", UserLayout::kMaximus3, 0, 65535, 111},
        {"Maximus 3, a twit", UserLayout::kMaximus3, 10, 0, 100},
        {"Maximus 2, level ignored", UserLayout::kMaximus2, 3, 100, 104},
        {"Maximus 2, a twit", UserLayout::kMaximus2, 254, 65535, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UserRecord record = MakeRecord({{140, {c.byte140}},
                                              {404,
                                               {static_cast<std::uint8_t>(c.level & 0xFF),
                                                static_cast<std::uint8_t>(c.level >> 8)}}});
        UserlogEntry entry;
        SetEntryDefaults(entry);
        DecodeUserFields(record, c.layout, privMap, kShippedClasses, entry);
        EXPECT_EQ(entry.privValue, c.privValue);
    }
}

// Every member but the privilege comes from bytes 0 to 239 alike; the
// privilege is the same where the level is its class's.
TEST(PrivilegeLevelTest, AMaximus3RecordDecodesAsItsMaximus2Twin) {
    PrivMap privMap;
    for (std::size_t i = 0; i < privMap.size(); ++i) {
        privMap[i] = static_cast<std::uint8_t>(7 * i + 1);
    }
    std::uint64_t state = 460;
    for (int user = 0; user < 500; ++user) {
        UserRecord twin;
        for (std::size_t i = 0; i < kUserRecordSize; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            twin.bytes[i] = static_cast<std::uint8_t>(state >> 56);
        }
        UserRecord maximus3 = twin;
        maximus3.bytes[140] = static_cast<std::uint8_t>(~twin.bytes[140]);
        maximus3.bytes[kStructLenOffset] = 23;
        const std::uint16_t level = kShippedClasses[PrivilegeIndex(twin.bytes[140])];
        maximus3.bytes[404] = static_cast<std::uint8_t>(level & 0xFF);
        maximus3.bytes[405] = static_cast<std::uint8_t>(level >> 8);
        for (std::size_t i = kUserRecordSize; i < 404; ++i) maximus3.bytes[i] = 0xA5;

        UserlogEntry fromTwin, fromMaximus3;
        SetEntryDefaults(fromTwin);
        SetEntryDefaults(fromMaximus3);
        DecodeUserFields(twin, UserLayout::kMaximus2, privMap, kShippedClasses, fromTwin);
        DecodeUserFields(maximus3, UserLayout::kMaximus3, privMap, kShippedClasses, fromMaximus3);
        ASSERT_EQ(LaidOut(fromMaximus3), LaidOut(fromTwin)) << "user " << user;
    }
}

}  // namespace
}  // namespace quilmet::convert
