#include "convert/decode_user_record.h"

#include "console/byte_order.h"
#include "console/text_helpers.h"

namespace quilmet::convert {

namespace {

bool Bit(std::uint8_t byte, int bit) { return ((byte >> bit) & 1) != 0; }

// A text member from a NUL-terminated text of the record.
std::string_view RecordText(const UserRecord& record, std::size_t offset, std::size_t size,
                            console::BoundedText<40>& holder) {
    holder = TextBeforeNul(UserBytesText(record, offset, size));
    return holder;
}

// Low 32 bits of 1024 times the value, read as signed.
std::int32_t Times1024(std::int32_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) * 1024u);
}

void AppendDigits(console::BoundedText<8>& text, unsigned value, std::uint8_t digits) {
    text.Append(console::RightAlign(console::IntToText(static_cast<std::int32_t>(value)), digits,
                                    '0'));
}

// A word of the stamp; bytes the stamp lacks count as 0.
std::uint16_t StampWord(std::string_view stamp, std::size_t at) {
    std::uint8_t bytes[2] = {0, 0};
    for (std::size_t i = 0; i < 2; ++i) {
        if (at + i < stamp.size()) bytes[i] = static_cast<std::uint8_t>(stamp[at + i]);
    }
    return console::ReadLe16(bytes);
}

}  // namespace

std::uint8_t UserByte(const UserRecord& record, std::size_t offset) {
    return record.bytes[offset];
}

std::uint16_t UserWord(const UserRecord& record, std::size_t offset) {
    return console::ReadLe16(&record.bytes[offset]);
}

std::int32_t UserLong(const UserRecord& record, std::size_t offset) {
    return static_cast<std::int32_t>(console::ReadLe32(&record.bytes[offset]));
}

console::BoundedText<64> UserBytesText(const UserRecord& record, std::size_t offset,
                                       std::size_t count) {
    if (count > 64) count = 64;
    if (offset > record.bytes.size()) offset = record.bytes.size();
    if (count > record.bytes.size() - offset) count = record.bytes.size() - offset;
    return console::BoundedText<64>{
        std::string_view(reinterpret_cast<const char*>(record.bytes.data()) + offset, count)};
}

console::BoundedText<40> TextBeforeNul(std::string_view text) {
    text = text.substr(0, 40);
    return console::BoundedText<40>{text.substr(0, text.find('\0'))};
}

char BitChar(unsigned value) { return value != 0 ? 'X' : '.'; }

console::BoundedText<8> BitString(std::uint8_t byte) {
    console::BoundedText<8> bits;
    for (int i = 0; i < 8; ++i) {
        bits.Append(BitChar(byte & 1u));
        byte = static_cast<std::uint8_t>(byte >> 1);
    }
    return bits;
}

console::BoundedText<8> PackedDateText(std::string_view stamp) {
    const std::uint16_t word = StampWord(stamp, 0);
    console::BoundedText<8> date;
    AppendDigits(date, 1980u + (word >> 9), 4);
    AppendDigits(date, (word >> 5) & 0x0Fu, 2);
    AppendDigits(date, word & 0x1Fu, 2);
    return date;
}

console::BoundedText<4> PackedTimeText(std::string_view stamp) {
    const std::uint16_t word = StampWord(stamp, 2);
    console::BoundedText<8> time;
    AppendDigits(time, word >> 11, 2);
    AppendDigits(time, (word >> 5) & 0x3Fu, 2);
    return console::BoundedText<4>{time};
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

char Letter200(std::uint8_t byte200) {
    return byte200 <= 25 ? static_cast<char>('A' + byte200) : 'Z';
}

void DecodeUserFields(const UserRecord& record, const PrivMap& privMap, UserlogEntry& entry) {
    console::BoundedText<40> text;
    entry.text0B = RecordText(record, 0, 36, text);
    entry.text0A = entry.text0B;
    entry.text36 = RecordText(record, 36, 36, text);
    entry.text72 = RecordText(record, 72, 21, text);
    entry.text93 = RecordText(record, 93, 15, text);
    entry.text112 = RecordText(record, 112, 8, text);

    entry.privValue = privMap[PrivilegeIndex(UserByte(record, 140))];

    entry.bits196 = BitString(UserByte(record, 196));
    entry.bits197 = BitString(UserByte(record, 197));
    entry.bits198 = BitString(UserByte(record, 198));
    entry.bits199 = BitString(UserByte(record, 199));

    entry.byte134 = UserByte(record, 134);
    entry.flag133 = UserByte(record, 133) != 0;
    entry.flag138Bit1 = Bit(UserByte(record, 138), 1);
    entry.byte174 = UserByte(record, 174) == 0 ? 80 : UserByte(record, 174);
    entry.word128 = UserWord(record, 128);
    entry.flag164Bit1 = Bit(UserByte(record, 164), 1);
    entry.skipUser = Bit(UserByte(record, 164), 0);

    const console::BoundedText<64> lastCall = UserBytesText(record, 192, 4);
    entry.date192 = PackedDateText(lastCall);
    entry.time192 = PackedTimeText(lastCall);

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
    entry.date182 = Bit(UserByte(record, 190), 0)
                        ? PackedDateText(UserBytesText(record, 182, 4))
                        : console::BoundedText<8>{"00000000"};
}

}  // namespace quilmet::convert
