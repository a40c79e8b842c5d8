#include "convert/decode_user_record.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "console/byte_order.h"

namespace quilmet::convert {

namespace {

bool Bit(std::uint8_t byte, int bit) { return ((byte >> bit) & 1) != 0; }

// A text member from the NUL-terminated text of `kSize` bytes at `kOffset`:
// the bytes before the first NUL among the first 40, cut to the member. All the
// member can hold is copied, NUL or not, in one move of a constant size;
// its length says how much of it counts.
template <std::size_t kOffset, std::size_t kSize, std::size_t Max>
void AssignRecordText(BoundedText<Max>& member, const UserRecord& record) {
    constexpr std::size_t kConsidered = 40;  // a text is never read beyond 40 bytes
    constexpr std::size_t kCount = std::min({kSize, kConsidered, Max});
    static_assert(kOffset + kSize <= kUserRecordSize);
    const std::uint8_t* text = record.bytes.data() + kOffset;
    std::memcpy(member.chars.data(), text, kCount);
    const void* nul = std::memchr(text, 0, kCount);
    member.length = static_cast<std::uint8_t>(
        nul == nullptr ? kCount : static_cast<const std::uint8_t*>(nul) - text);
}

// Low 32 bits of 1024 times the value, read as signed.
std::int32_t Times1024(std::int32_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) * 1024u);
}

// `value` in exactly `kDigits` decimal digits, zero-padded; every value of a
// stamp's field fits its digits.
template <std::size_t kDigits>
void PutDigits(char* out, unsigned value) {
    for (std::size_t i = kDigits; i-- > 0;) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// The texts of a byte, a date word and a time word, written into their
// members in place: built elsewhere and copied, they would be read back
// before their bytes had settled.
void SetBitString(BoundedText<8>& bits, std::uint8_t byte) {
    static constexpr auto kBitStrings = [] {
        std::array<std::array<char, 8>, 256> strings{};
        for (std::size_t value = 0; value < strings.size(); ++value) {
            for (std::size_t bit = 0; bit < 8; ++bit) {
                strings[value][bit] = (value >> bit) & 1u ? 'X' : '.';
            }
        }
        return strings;
    }();
    std::memcpy(bits.chars.data(), kBitStrings[byte].data(), 8);
    bits.length = 8;
}

void SetDateText(BoundedText<8>& date, std::uint16_t word) {
    PutDigits<4>(date.chars.data(), 1980u + (word >> 9));
    PutDigits<2>(date.chars.data() + 4, (word >> 5) & 0x0Fu);
    PutDigits<2>(date.chars.data() + 6, word & 0x1Fu);
    date.length = 8;
}

void SetTimeText(BoundedText<4>& time, std::uint16_t word) {
    PutDigits<2>(time.chars.data(), word >> 11);
    PutDigits<2>(time.chars.data() + 2, (word >> 5) & 0x3Fu);
    time.length = 4;
}

}  // namespace

std::uint8_t UserByte(const UserRecord& record, std::size_t offset) { return record.bytes[offset]; }

std::uint16_t UserWord(const UserRecord& record, std::size_t offset) {
    return console::ReadLe16(&record.bytes[offset]);
}

std::int32_t UserLong(const UserRecord& record, std::size_t offset) {
    return static_cast<std::int32_t>(console::ReadLe32(&record.bytes[offset]));
}

console::BoundedText<8> BitString(std::uint8_t byte) {
    console::BoundedText<8> bits;
    SetBitString(bits, byte);
    return bits;
}

std::uint8_t PrivilegeIndex(std::uint8_t byte140) {
    unsigned index = byte140;
    if (index < 9) index += 1;
    if (index > 11) index = 0;
    return static_cast<std::uint8_t>(index);
}

std::uint8_t Code201(std::uint8_t byte201) {
    switch (byte201) {
        case 255: return 0;
        case 254: return 4;
        case 253: return 12;
        case 252: return 5;
        case 251: return 8;
        case 250: return 11;
        case 248: return 0;
        default: return byte201;
    }
}

std::uint8_t PrivilegeIndexOfLevel(std::uint16_t level, const PrivLevels& levels) {
    // The first class is the floor: a level below it (only where the classes
    // start above 0) still has class 0.
    std::uint8_t index = 0;
    for (std::size_t i = 1; i < levels.size(); ++i) {
        if (levels[i] <= level) index = static_cast<std::uint8_t>(i);
    }
    return index;
}

char Letter200(std::uint8_t byte200) {
    return byte200 <= 25 ? static_cast<char>('A' + byte200) : 'Z';
}

void DecodeUserFields(const UserRecord& record, UserLayout layout, const PrivMap& privMap,
                      const PrivLevels& levels, UserlogEntry& entry) {
    AssignRecordText<0, 36>(entry.text0B, record);
    AssignRecordText<36, 36>(entry.text36, record);
    AssignRecordText<72, 21>(entry.text72, record);
    AssignRecordText<93, 15>(entry.text93, record);
    AssignRecordText<112, 8>(entry.text112, record);

    entry.privValue = privMap[layout == UserLayout::kMaximus3
                                  ? PrivilegeIndexOfLevel(UserWord(record, kLevelOffset), levels)
                                  : PrivilegeIndex(UserByte(record, 140))];

    SetBitString(entry.bits196, UserByte(record, 196));
    SetBitString(entry.bits197, UserByte(record, 197));
    SetBitString(entry.bits198, UserByte(record, 198));
    SetBitString(entry.bits199, UserByte(record, 199));

    entry.byte134 = UserByte(record, 134);
    entry.flag133 = UserByte(record, 133) != 0;
    entry.flag138Bit1 = Bit(UserByte(record, 138), 1);
    entry.byte174 = UserByte(record, 174) == 0 ? 80 : UserByte(record, 174);
    entry.word128 = UserWord(record, 128);
    entry.flag164Bit1 = Bit(UserByte(record, 164), 1);
    entry.skipUser = Bit(UserByte(record, 164), 0);

    // The stamp at 192: its date word, then its time word.
    SetDateText(entry.date192, UserWord(record, 192));
    SetTimeText(entry.time192, UserWord(record, 194));

    entry.bytes206 = Times1024(UserLong(record, 206));
    entry.bytes202 = Times1024(UserLong(record, 202));

    if (Bit(UserByte(record, 190), 1)) {
        const std::int32_t minutes = UserLong(record, 186);
        entry.hours186A = static_cast<std::uint16_t>(minutes / 60);
        entry.minutes186A = static_cast<std::uint8_t>(minutes % 60);
    } else {
        entry.hours186A = 0;
        entry.minutes186A = 0;
    }
    entry.hours186B = entry.hours186A;
    entry.minutes186B = entry.minutes186A;

    entry.bytes210 = Times1024(UserLong(record, 210));
    entry.byte175 = Bit(UserByte(record, 138), 4) ? UserByte(record, 175) : 0;
    entry.word176 = UserWord(record, 176);
    entry.word178 = UserWord(record, 178);
    entry.flag135Bit4 = Bit(UserByte(record, 135), 4);
    entry.code201A = Code201(UserByte(record, 201));
    entry.code201B = entry.code201A;
    entry.choice138Bit3 = Bit(UserByte(record, 138), 3) ? 2 : 1;
    entry.letter200 = Letter200(UserByte(record, 200));
    if (Bit(UserByte(record, 190), 0)) {
        SetDateText(entry.date182, UserWord(record, 182));
    } else {
        entry.date182.Assign("00000000");
    }
    // The same text as text0B, copied last, once the bytes just written to it
    // are settled: read back at once, they would stall the copy.
    entry.text0A = entry.text0B;
}

}  // namespace quilmet::convert
