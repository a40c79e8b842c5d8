// The one set of output values that becomes every dBase record.
//
// Start-up defaults (`SetEntryDefaults`), the configuration and the decoding
// of each user record fill it; the record writer only reads it. Members
// without an evident purpose are named by the user-record offset or the
// record position they come from.
#pragma once

#include <array>
#include <cstdint>

#include "console/text.h"

namespace quilmet::convert {

using console::BoundedText;

struct StampText {
    BoundedText<8> date;
    BoundedText<4> time;
};

struct NumberPair {
    std::uint16_t wide = 0;
    std::uint8_t narrow = 0;
};

// Output privilege value by privilege index 0 to 11.
using PrivMap = std::array<std::uint8_t, 12>;

struct UserlogEntry {
    BoundedText<30> text0A;
    BoundedText<30> text0B;
    BoundedText<30> text36;
    BoundedText<30> fixedText494;
    BoundedText<30> fixedText524;
    BoundedText<30> fixedText554;
    BoundedText<30> fixedText584;
    BoundedText<30> text72;
    BoundedText<30> text93;
    BoundedText<30> fixedText674;
    BoundedText<8> text112;
    BoundedText<64> fixedText384;
    std::uint8_t privValue = 0;
    BoundedText<8> bits196;
    BoundedText<8> bits197;
    BoundedText<8> bits198;
    BoundedText<8> bits199;
    std::uint8_t byte134 = 0;
    bool flag138Bit1 = false;
    bool flag133 = false;
    bool fixedFlag123 = false;
    bool lineFeeds = false;
    std::uint8_t byte174 = 0;
    BoundedText<6> classCodes;
    std::uint16_t word128 = 0;
    std::uint8_t fixedNumber139 = 0;
    std::uint16_t fixedNumber140 = 0;
    bool fixedFlag145 = false;
    bool fixedFlag146 = false;
    bool fixedFlag147 = false;
    bool fixedFlag148 = false;
    bool fixedFlag149 = false;
    bool flag164Bit1 = false;
    bool skipUser = false;
    std::uint8_t timeLimit = 0;
    BoundedText<8> date192;
    BoundedText<4> time192;
    std::array<StampText, 9> fixedStamps{};
    BoundedText<8> fixedBytes275;
    std::uint16_t fixedNumber299 = 0;
    std::int32_t bytes206 = 0;
    std::int32_t bytes202 = 0;
    std::int32_t dlLimit = 0;
    std::uint8_t callLimit = 0;
    std::uint8_t fixedNumber337 = 0;
    std::uint16_t minsLimit = 0;
    std::uint16_t fixedNumber345 = 0;
    std::uint16_t hours186A = 0;
    std::uint8_t minutes186A = 0;
    std::uint16_t fixedNumber357 = 0;
    std::uint8_t fixedNumber362 = 0;
    std::uint16_t hours186B = 0;
    std::uint8_t minutes186B = 0;
    std::int32_t bytes210 = 0;
    std::uint8_t byte175 = 0;
    std::uint16_t word176 = 0;
    std::uint16_t word178 = 0;
    bool flag135Bit4 = false;
    bool multLogin = false;
    std::uint8_t code201A = 0;
    std::uint8_t code201B = 0;
    std::uint8_t mepStyle = 0;
    std::uint8_t mepPoint = 0;
    std::uint8_t choice138Bit3 = 0;
    bool mepPrompt = false;
    BoundedText<8> fixedDate468;
    bool fixedFlag476 = false;
    bool fixedFlag477 = false;
    char letter200 = 'A';
    std::uint16_t fixedNumber479 = 0;
    std::int32_t fixedNumber484 = 0;
    std::array<NumberPair, 18> fixedPairs{};
    BoundedText<8> date182;
    // The board's code page from CODE_PAGE, 0 while none is set: not a field
    // of the record but the language driver byte of the table's header.
    std::uint16_t codePage = 0;
};

// The start-up values: constants for the fixed members, the defaults that the
// configuration may change.
void SetEntryDefaults(UserlogEntry& entry);

}  // namespace quilmet::convert
