// Decoding one Maximus user record into the userlog entry.
//
// Every byte value is accepted; every decoded member is set for every
// record, so nothing of one user reaches the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/text.h"
#include "convert/user_record.h"
#include "convert/userlog_entry.h"

namespace quilmet::convert {

std::uint8_t UserByte(const UserRecord& record, std::size_t offset);
// Little-endian 16-bit value, unsigned.
std::uint16_t UserWord(const UserRecord& record, std::size_t offset);
// Little-endian 32-bit value, signed.
std::int32_t UserLong(const UserRecord& record, std::size_t offset);
// Bit 0 first, bit 7 last.
console::BoundedText<8> BitString(std::uint8_t byte);
// Byte 140 to a privilege index 0 to 11.
std::uint8_t PrivilegeIndex(std::uint8_t byte140);
// A Maximus 3 level to the place (0 to 11) of the highest class level not
// above it.
std::uint8_t PrivilegeIndexOfLevel(std::uint16_t level, const PrivLevels& levels);
// Byte 201 to its code.
std::uint8_t Code201(std::uint8_t byte201);
// Byte 200 to a letter A to Z.
char Letter200(std::uint8_t byte200);

// Fills the decoded members and `skipUser` of the entry from the record: the
// privilege from byte 140 (Maximus 2) or from the level at 404 through the
// classes (Maximus 3), everything else from bytes 0 to 239.
void DecodeUserFields(const UserRecord& record, UserLayout layout, const PrivMap& privMap,
                      const PrivLevels& levels, UserlogEntry& entry);

}  // namespace quilmet::convert
