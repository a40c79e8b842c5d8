// The board a test runs the exporter on: the format numbers the tests check
// against, a builder of user files, and the placing of the board's files.
//
// The numbers are written out here as literals on purpose: they are the
// tests' own statement of the formats, independent of the program's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quilmet::testing {

class ScratchDir;

// USER.BBS
inline constexpr std::size_t kUserRecordSize = 240;
inline constexpr std::size_t kNameOffset = 0;       // the user's name, 36 bytes
inline constexpr std::size_t kPrivilegeByte = 140;  // the privilege index
inline constexpr std::size_t kSkipByte = 164;       // bit 0 set: the user gets no record

// UL_BLANK.DBF and USERLOG.DBF
inline constexpr std::size_t kTemplateSize = 4034;
inline constexpr std::size_t kHeaderSize = 4033;
inline constexpr std::size_t kDbfRecordSize = 838;
inline constexpr std::size_t kCountOffset = 4;  // record count, 32-bit little-endian
inline constexpr std::size_t kDescriptorStart = 32;
inline constexpr std::size_t kDescriptorSize = 32;
inline constexpr std::uint16_t kShippedTemplateSum = 14586;
inline constexpr std::size_t kNameWidth = 30;  // the name's field, record positions 1 to 30

// Bytes put into one user's record of a user file.
struct UserBytes {
    int user;            // 1 for the first record
    std::size_t offset;  // within the record
    std::string bytes;
};

// "USER n", the name Users gives user n.
std::string UserName(int user);
// A user file of `count` whole records: user n is named "USER n", every other
// byte is 0, then `patches` are applied in order.
std::string Users(int count, const std::vector<UserBytes>& patches = {});

// A user file of `count` records in which every byte is drawn at random
// (splitmix64 from `seed`): texts without NUL, dates off the calendar,
// deleted users and every flag. The same on any host.
std::string ArbitraryUsers(std::size_t count, std::uint64_t seed);

// What an earlier run left as USERLOG.DBF: every byte value, so that any
// change of it shows.
std::string PreviousTable();

// The bytes of the shipped blank table, data/UL_BLANK.DBF; empty when it is missing.
std::string ShippedTemplate();
// Puts the shipped blank table into `dir` under `name`.
void PlaceShippedTemplate(const ScratchDir& dir, std::string_view name = "UL_BLANK.DBF");
// The three inputs of a run: QUILMET.CFG, UL_BLANK.DBF (the shipped one
// unless `blank` is given) and USER.BBS.
void PlaceInputs(const ScratchDir& dir, std::string_view users, std::string_view config = "");
void PlaceInputs(const ScratchDir& dir, std::string_view users, std::string_view config,
                 std::string_view blank);
// The sample board of examples/ with the shipped template.
void PlaceSampleBoard(const ScratchDir& dir);

// The ways USERLOG.DBF can lead onto one of a board's inputs (placed
// beforehand), each of which a run must refuse as access denied, changing
// nothing: links by name, by path and in chains, hard links, and links to a
// name that the inputs' look-up, blind to letter case, takes for an input.
struct LinkOntoInput {
    const char* name;
    void (*place)(const ScratchDir& dir);
};
extern const std::array<LinkOntoInput, 8> kLinksOntoInputs;

// Little-endian numbers as the formats store them, read and written here
// byte by byte rather than with the program's own helpers.
constexpr std::uint16_t LittleEndian16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}
constexpr std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}
// The four bytes of a 32-bit value, least significant first.
inline std::vector<std::uint8_t> LittleEndian32Bytes(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// The record count of a table's header; 0xFFFFFFFF when the table is too short.
std::uint32_t RecordCountOf(std::string_view table);

}  // namespace quilmet::testing
