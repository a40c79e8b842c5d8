#include "convert/record_layout.h"

#include "convert/user_field_layout.h"

namespace quilmet::convert {

namespace {

// Each row's reader wraps its member with one of these four helpers, and the helper has to match
// the row's rendering, because LayOutRecord looks only at the value member that the rendering
// names. A kNumber row that used AsText would still compile, but its text would not reach the
// record.
template <std::size_t Max>
constexpr FieldValue AsText(const BoundedText<Max>& text) {
    // The length of the text decides what counts, not the bytes stored behind it. A name decoded
    // as "Ann" has length 3, so PutField writes three characters and then 27 blanks into the
    // 30-wide NAME field, whatever followed the NUL in the user record.
    return {text.View()};
}
// The initialisers go by place: text, number, flag, character. A change to the order of
// FieldValue's members has to be repeated in these helpers. A 16-bit count such as 65535 passes
// through the signed 32-bit parameter unchanged and just fills a field of width 5.
constexpr FieldValue AsNumber(std::int32_t number) { return {{}, number}; }
// The 0 only holds the number's place so that the flag comes third. The letter is not chosen here:
// LayOutRecord gets T or F from LogicalChar.
constexpr FieldValue AsFlag(bool flag) { return {{}, 0, flag}; }
// Used by the LANGUAGE row alone. The character is handed over as a value, and LayOutRecord makes
// a one-character view of it while its FieldValue is still alive.
constexpr FieldValue AsCharacter(char character) { return {{}, 0, false, character}; }

// clang-format off
constexpr std::array<FieldSpec, kFieldCount> kFieldTable = {{
    {"NAME", 30, Rendering::kText, Origin::kUserRecord, "USER.BBS bytes 0-35: the text before the first NUL, at most 30 characters", [](const UserlogEntry& e) { return AsText(e.text0A); }},
    {"HANDLE", 30, Rendering::kText, Origin::kUserRecord, "USER.BBS bytes 0-35: the same text as NAME", [](const UserlogEntry& e) { return AsText(e.text0B); }},
    {"CITY", 30, Rendering::kText, Origin::kUserRecord, "USER.BBS bytes 36-71: the text before the first NUL, at most 30 characters", [](const UserlogEntry& e) { return AsText(e.text36); }},
    {"PASSWORD", 8, Rendering::kText, Origin::kUserRecord, "USER.BBS bytes 112-119: the text before the first NUL", [](const UserlogEntry& e) { return AsText(e.text112); }},
    {"SECURITY", 3, Rendering::kNumber, Origin::kUserRecord, "the privilege index, mapped by the PRIVnn keys of QUILMET.CFG (default 0): in a Maximus 2 record USER.BBS byte 140 (0-8 give 1-9, 9-11 stay, 12-255 give 0); in a Maximus 3 record the 16-bit level at bytes 404-405, whose index is the place (0-11) of the highest class level of PRIV_LEVELS not above it", [](const UserlogEntry& e) { return AsNumber(e.privValue); }},
    {"KEYS_1", 8, Rendering::kText, Origin::kUserRecord, "USER.BBS byte 196: eight X or . characters, bit 0 first", [](const UserlogEntry& e) { return AsText(e.bits196); }},
    {"KEYS_2", 8, Rendering::kText, Origin::kUserRecord, "USER.BBS byte 197: eight X or . characters, bit 0 first", [](const UserlogEntry& e) { return AsText(e.bits197); }},
    {"NULLS", 3, Rendering::kNumber, Origin::kUserRecord, "USER.BBS byte 134", [](const UserlogEntry& e) { return AsNumber(e.byte134); }},
    {"F138_BIT1", 1, Rendering::kLogical, Origin::kUserRecord, "USER.BBS byte 138, bit 1", [](const UserlogEntry& e) { return AsFlag(e.flag138Bit1); }},
    {"VIDEO_ON", 1, Rendering::kLogical, Origin::kUserRecord, "USER.BBS byte 133: T when not 0", [](const UserlogEntry& e) { return AsFlag(e.flag133); }},
    {"FLAG_123", 1, Rendering::kLogical, Origin::kConstant, "always F", [](const UserlogEntry& e) { return AsFlag(e.fixedFlag123); }},
    {"LINEFEEDS", 1, Rendering::kLogical, Origin::kConfigured, "QUILMET.CFG CFG_LFEED: F once a value starts with N or F; default T", [](const UserlogEntry& e) { return AsFlag(e.lineFeeds); }},
    {"SCRN_WIDTH", 3, Rendering::kNumber, Origin::kUserRecord, "USER.BBS byte 174; 0 gives 80", [](const UserlogEntry& e) { return AsNumber(e.byte174); }},
    {"CLASSES", 6, Rendering::kText, Origin::kConfigured, "QUILMET.CFG CLS1 to CLS6, one character code each; default six NUL bytes", [](const UserlogEntry& e) { return AsText(e.classCodes); }},
    {"CALLS", 5, Rendering::kNumber, Origin::kUserRecord, "USER.BBS bytes 128-129, unsigned 16-bit", [](const UserlogEntry& e) { return AsNumber(e.word128); }},
    {"NUM_139", 1, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedNumber139); }},
    {"NUM_140", 5, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedNumber140); }},
    {"FLAG_145", 1, Rendering::kLogical, Origin::kConstant, "always T", [](const UserlogEntry& e) { return AsFlag(e.fixedFlag145); }},
    {"FLAG_146", 1, Rendering::kLogical, Origin::kConstant, "always F", [](const UserlogEntry& e) { return AsFlag(e.fixedFlag146); }},
    {"FLAG_147", 1, Rendering::kLogical, Origin::kConstant, "always F", [](const UserlogEntry& e) { return AsFlag(e.fixedFlag147); }},
    {"FLAG_148", 1, Rendering::kLogical, Origin::kConstant, "always F", [](const UserlogEntry& e) { return AsFlag(e.fixedFlag148); }},
    {"FLAG_149", 1, Rendering::kLogical, Origin::kConstant, "always T", [](const UserlogEntry& e) { return AsFlag(e.fixedFlag149); }},
    {"F164_BIT1", 1, Rendering::kLogical, Origin::kUserRecord, "USER.BBS byte 164, bit 1", [](const UserlogEntry& e) { return AsFlag(e.flag164Bit1); }},
    {"DELETED", 1, Rendering::kLogical, Origin::kUserRecord, "USER.BBS byte 164, bit 0: always F, as marked users are not exported", [](const UserlogEntry& e) { return AsFlag(e.skipUser); }},
    {"TIME_LIMIT", 3, Rendering::kNumber, Origin::kConfigured, "QUILMET.CFG TIME_LIMIT, at most 255; default 60", [](const UserlogEntry& e) { return AsNumber(e.timeLimit); }},
    {"LAST_DATE", 8, Rendering::kText, Origin::kUserRecord, "USER.BBS bytes 192-193: a DOS date as YYYYMMDD", [](const UserlogEntry& e) { return AsText(e.date192); }},
    {"LAST_TIME", 4, Rendering::kText, Origin::kUserRecord, "USER.BBS bytes 194-195: a DOS time as HHMM", [](const UserlogEntry& e) { return AsText(e.time192); }},
    {"DATE_1", 8, Rendering::kText, Origin::kConstant, "always 00000000", [](const UserlogEntry& e) { return AsText(e.fixedStamps[0].date); }},
    {"TIME_1", 4, Rendering::kText, Origin::kConstant, "always 0000", [](const UserlogEntry& e) { return AsText(e.fixedStamps[0].time); }},
    {"DATE_2", 8, Rendering::kText, Origin::kConstant, "always 00000000", [](const UserlogEntry& e) { return AsText(e.fixedStamps[1].date); }},
    {"TIME_2", 4, Rendering::kText, Origin::kConstant, "always 0000", [](const UserlogEntry& e) { return AsText(e.fixedStamps[1].time); }},
    {"DATE_3", 8, Rendering::kText, Origin::kConstant, "always 00000000", [](const UserlogEntry& e) { return AsText(e.fixedStamps[2].date); }},
    {"TIME_3", 4, Rendering::kText, Origin::kConstant, "always 0000", [](const UserlogEntry& e) { return AsText(e.fixedStamps[2].time); }},
    {"DATE_4", 8, Rendering::kText, Origin::kConstant, "always 00000000", [](const UserlogEntry& e) { return AsText(e.fixedStamps[3].date); }},
    {"TIME_4", 4, Rendering::kText, Origin::kConstant, "always 0000", [](const UserlogEntry& e) { return AsText(e.fixedStamps[3].time); }},
    {"DATE_5", 8, Rendering::kText, Origin::kConstant, "always 00000000", [](const UserlogEntry& e) { return AsText(e.fixedStamps[4].date); }},
    {"TIME_5", 4, Rendering::kText, Origin::kConstant, "always 0000", [](const UserlogEntry& e) { return AsText(e.fixedStamps[4].time); }},
    {"DATE_6", 8, Rendering::kText, Origin::kConstant, "always 00000000", [](const UserlogEntry& e) { return AsText(e.fixedStamps[5].date); }},
    {"TIME_6", 4, Rendering::kText, Origin::kConstant, "always 0000", [](const UserlogEntry& e) { return AsText(e.fixedStamps[5].time); }},
    {"DATE_7", 8, Rendering::kText, Origin::kConstant, "always 00000000", [](const UserlogEntry& e) { return AsText(e.fixedStamps[6].date); }},
    {"TIME_7", 4, Rendering::kText, Origin::kConstant, "always 0000", [](const UserlogEntry& e) { return AsText(e.fixedStamps[6].time); }},
    {"DATE_8", 8, Rendering::kText, Origin::kConstant, "always 00000000", [](const UserlogEntry& e) { return AsText(e.fixedStamps[7].date); }},
    {"TIME_8", 4, Rendering::kText, Origin::kConstant, "always 0000", [](const UserlogEntry& e) { return AsText(e.fixedStamps[7].time); }},
    {"DATE_9", 8, Rendering::kText, Origin::kConstant, "always 00000000", [](const UserlogEntry& e) { return AsText(e.fixedStamps[8].date); }},
    {"TIME_9", 4, Rendering::kText, Origin::kConstant, "always 0000", [](const UserlogEntry& e) { return AsText(e.fixedStamps[8].time); }},
    {"BYTES_275", 8, Rendering::kText, Origin::kConstant, "always six NUL bytes, then two blanks", [](const UserlogEntry& e) { return AsText(e.fixedBytes275); }},
    {"KEYS_3", 8, Rendering::kText, Origin::kUserRecord, "USER.BBS byte 198: eight X or . characters, bit 0 first", [](const UserlogEntry& e) { return AsText(e.bits198); }},
    {"KEYS_4", 8, Rendering::kText, Origin::kUserRecord, "USER.BBS byte 199: eight X or . characters, bit 0 first", [](const UserlogEntry& e) { return AsText(e.bits199); }},
    {"NUM_299", 5, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedNumber299); }},
    {"DL_BYTES", 10, Rendering::kNumber, Origin::kUserRecord, "USER.BBS bytes 206-209, signed 32-bit, times 1024 (wrapping at 32 bits)", [](const UserlogEntry& e) { return AsNumber(e.bytes206); }},
    {"UL_BYTES", 10, Rendering::kNumber, Origin::kUserRecord, "USER.BBS bytes 202-205, signed 32-bit, times 1024 (wrapping at 32 bits)", [](const UserlogEntry& e) { return AsNumber(e.bytes202); }},
    {"DL_LIMIT", 10, Rendering::kNumber, Origin::kConfigured, "QUILMET.CFG DL_LIMIT, signed 32-bit; default 0", [](const UserlogEntry& e) { return AsNumber(e.dlLimit); }},
    {"CALL_LIMIT", 3, Rendering::kNumber, Origin::kConfigured, "QUILMET.CFG CALL_LIMIT, at most 255; default 0", [](const UserlogEntry& e) { return AsNumber(e.callLimit); }},
    {"NUM_337", 3, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedNumber337); }},
    {"MINS_LIMIT", 5, Rendering::kNumber, Origin::kConfigured, "QUILMET.CFG MINS_LIMIT, at most 1439; default 0", [](const UserlogEntry& e) { return AsNumber(e.minsLimit); }},
    {"NUM_345", 5, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedNumber345); }},
    {"XP_HOURS", 5, Rendering::kNumber, Origin::kUserRecord, "USER.BBS bytes 186-189, a signed 32-bit count of minutes, divided by 60 (low 16 bits) when bit 1 of byte 190 is set; else 0", [](const UserlogEntry& e) { return AsNumber(e.hours186A); }},
    {"XP_MINUTES", 2, Rendering::kNumber, Origin::kUserRecord, "USER.BBS bytes 186-189: the minutes left over after XP_HOURS (low 8 bits) when bit 1 of byte 190 is set; else 0", [](const UserlogEntry& e) { return AsNumber(e.minutes186A); }},
    {"NUM_357", 5, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedNumber357); }},
    {"NUM_362", 2, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedNumber362); }},
    {"XP_HOURS_2", 5, Rendering::kNumber, Origin::kUserRecord, "the same value as XP_HOURS", [](const UserlogEntry& e) { return AsNumber(e.hours186B); }},
    {"XP_MINS_2", 2, Rendering::kNumber, Origin::kUserRecord, "the same value as XP_MINUTES", [](const UserlogEntry& e) { return AsNumber(e.minutes186B); }},
    {"DL_TODAY", 10, Rendering::kNumber, Origin::kUserRecord, "USER.BBS bytes 210-213, signed 32-bit, times 1024 (wrapping at 32 bits)", [](const UserlogEntry& e) { return AsNumber(e.bytes210); }},
    {"SCRN_LEN", 3, Rendering::kNumber, Origin::kUserRecord, "USER.BBS byte 175 when bit 4 of byte 138 is set; else 0", [](const UserlogEntry& e) { return AsNumber(e.byte175); }},
    {"TEXT_384", 64, Rendering::kText, Origin::kConstant, "always blanks", [](const UserlogEntry& e) { return AsText(e.fixedText384); }},
    {"CREDIT", 5, Rendering::kNumber, Origin::kUserRecord, "USER.BBS bytes 176-177, unsigned 16-bit", [](const UserlogEntry& e) { return AsNumber(e.word176); }},
    {"DEBIT", 5, Rendering::kNumber, Origin::kUserRecord, "USER.BBS bytes 178-179, unsigned 16-bit", [](const UserlogEntry& e) { return AsNumber(e.word178); }},
    {"F135_BIT4", 1, Rendering::kLogical, Origin::kUserRecord, "USER.BBS byte 135, bit 4", [](const UserlogEntry& e) { return AsFlag(e.flag135Bit4); }},
    {"MULT_LOGIN", 1, Rendering::kLogical, Origin::kConfigured, "QUILMET.CFG MULT_LOGI: T once a value starts with Y or T; default F", [](const UserlogEntry& e) { return AsFlag(e.multLogin); }},
    {"PROTOCOL", 2, Rendering::kNumber, Origin::kUserRecord, "USER.BBS byte 201; 248 and 255 give 0, 250 gives 11, 251 gives 8, 252 gives 5, 253 gives 12, 254 gives 4", [](const UserlogEntry& e) { return AsNumber(e.code201A); }},
    {"PROTOCOL_2", 2, Rendering::kNumber, Origin::kUserRecord, "the same value as PROTOCOL", [](const UserlogEntry& e) { return AsNumber(e.code201B); }},
    {"MEP_STYLE", 1, Rendering::kNumber, Origin::kConfigured, "QUILMET.CFG MEP_STYLE, 0 to 3 (a higher value gives 1); default 1", [](const UserlogEntry& e) { return AsNumber(e.mepStyle); }},
    {"MEP_POINT", 1, Rendering::kNumber, Origin::kConfigured, "QUILMET.CFG MEP_POINT, 0 to 2 (a higher value gives 1); default 1", [](const UserlogEntry& e) { return AsNumber(e.mepPoint); }},
    {"CHOICE_138", 1, Rendering::kNumber, Origin::kUserRecord, "USER.BBS byte 138, bit 3: 1 when clear, 2 when set", [](const UserlogEntry& e) { return AsNumber(e.choice138Bit3); }},
    {"MEP_PROMPT", 1, Rendering::kLogical, Origin::kConfigured, "QUILMET.CFG MEP_PROMPT: F once a value starts with N or F; default T", [](const UserlogEntry& e) { return AsFlag(e.mepPrompt); }},
    {"DATE_468", 8, Rendering::kText, Origin::kConstant, "always 00000000", [](const UserlogEntry& e) { return AsText(e.fixedDate468); }},
    {"FLAG_476", 1, Rendering::kLogical, Origin::kConstant, "always F", [](const UserlogEntry& e) { return AsFlag(e.fixedFlag476); }},
    {"FLAG_477", 1, Rendering::kLogical, Origin::kConstant, "always F", [](const UserlogEntry& e) { return AsFlag(e.fixedFlag477); }},
    {"LANGUAGE", 1, Rendering::kCharacter, Origin::kUserRecord, "USER.BBS byte 200: 0 to 25 give A to Z, higher values Z", [](const UserlogEntry& e) { return AsCharacter(e.letter200); }},
    {"NUM_479", 5, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedNumber479); }},
    {"NUM_484", 10, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedNumber484); }},
    {"TEXT_494", 30, Rendering::kText, Origin::kConstant, "always blanks", [](const UserlogEntry& e) { return AsText(e.fixedText494); }},
    {"TEXT_524", 30, Rendering::kText, Origin::kConstant, "always blanks", [](const UserlogEntry& e) { return AsText(e.fixedText524); }},
    {"TEXT_554", 30, Rendering::kText, Origin::kConstant, "always blanks", [](const UserlogEntry& e) { return AsText(e.fixedText554); }},
    {"TEXT_584", 30, Rendering::kText, Origin::kConstant, "always blanks", [](const UserlogEntry& e) { return AsText(e.fixedText584); }},
    {"ALIAS", 30, Rendering::kText, Origin::kUserRecord, "USER.BBS bytes 72-92: the text before the first NUL", [](const UserlogEntry& e) { return AsText(e.text72); }},
    {"PHONE", 30, Rendering::kText, Origin::kUserRecord, "USER.BBS bytes 93-107: the text before the first NUL", [](const UserlogEntry& e) { return AsText(e.text93); }},
    {"TEXT_674", 30, Rendering::kText, Origin::kConstant, "always blanks", [](const UserlogEntry& e) { return AsText(e.fixedText674); }},
    {"PAIR01_W", 5, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[0].wide); }},
    {"PAIR01_N", 2, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[0].narrow); }},
    {"PAIR02_W", 5, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[1].wide); }},
    {"PAIR02_N", 2, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[1].narrow); }},
    {"PAIR03_W", 5, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[2].wide); }},
    {"PAIR03_N", 2, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[2].narrow); }},
    {"PAIR04_W", 5, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[3].wide); }},
    {"PAIR04_N", 2, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[3].narrow); }},
    {"PAIR05_W", 5, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[4].wide); }},
    {"PAIR05_N", 2, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[4].narrow); }},
    {"PAIR06_W", 5, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[5].wide); }},
    {"PAIR06_N", 2, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[5].narrow); }},
    {"PAIR07_W", 5, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[6].wide); }},
    {"PAIR07_N", 2, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[6].narrow); }},
    {"PAIR08_W", 5, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[7].wide); }},
    {"PAIR08_N", 2, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[7].narrow); }},
    {"PAIR09_W", 5, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[8].wide); }},
    {"PAIR09_N", 2, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[8].narrow); }},
    {"PAIR10_W", 5, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[9].wide); }},
    {"PAIR10_N", 2, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[9].narrow); }},
    {"PAIR11_W", 5, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[10].wide); }},
    {"PAIR11_N", 2, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[10].narrow); }},
    {"PAIR12_W", 5, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[11].wide); }},
    {"PAIR12_N", 2, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[11].narrow); }},
    {"PAIR13_W", 5, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[12].wide); }},
    {"PAIR13_N", 2, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[12].narrow); }},
    {"PAIR14_W", 5, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[13].wide); }},
    {"PAIR14_N", 2, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[13].narrow); }},
    {"PAIR15_W", 5, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[14].wide); }},
    {"PAIR15_N", 2, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[14].narrow); }},
    {"PAIR16_W", 5, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[15].wide); }},
    {"PAIR16_N", 2, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[15].narrow); }},
    {"PAIR17_W", 5, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[16].wide); }},
    {"PAIR17_N", 2, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[16].narrow); }},
    {"PAIR18_W", 5, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[17].wide); }},
    {"PAIR18_N", 2, Rendering::kNumber, Origin::kConstant, "always 0", [](const UserlogEntry& e) { return AsNumber(e.fixedPairs[17].narrow); }},
    {"XP_DATE", 8, Rendering::kText, Origin::kUserRecord, "USER.BBS bytes 182-183: a DOS date as YYYYMMDD when bit 0 of byte 190 is set; else 00000000", [](const UserlogEntry& e) { return AsText(e.date182); }},
}};
// clang-format on

constexpr std::array<std::uint16_t, kFieldCount> PositionsOf(
    const std::array<FieldSpec, kFieldCount>& fields) {
    // A running sum over the widths. The first five fields are 30, 30, 30, 8 and 3 wide, which
    // puts them at 1, 31, 61, 91 and 99, and the sixth at 102.
    std::array<std::uint16_t, kFieldCount> positions{};
    std::uint16_t position = 1;  // byte 0 is the deletion flag
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Stored before the field's own width is added, so a width moves only the fields after it.
        // Making one row a character wider shifts each later field by one byte.
        positions[i] = position;
        // The addition is done in a wider type, and the cast brings it back to 16 bits. With this
        // table the sum ends at 838, so nothing is lost. That final value is the end of the record
        // and is not stored, as no field starts there.
        position = static_cast<std::uint16_t>(position + fields[i].width);
    }
    // Entry i belongs to row i of the table. LayOutRecord depends on this when it reads the field
    // and its position with one index.
    return positions;
}

// Counts the table's rows only. The deletion flag has no row, so the sum for this table is 837 and
// the check below adds 1 for it.
constexpr std::size_t TotalWidth(const std::array<FieldSpec, kFieldCount>& fields) {
    // Kept in std::size_t, the type of kDbfRecordSize, so the two are compared without any
    // narrowing.
    std::size_t total = 0;
    for (const FieldSpec& field : fields) total += field.width;
    return total;
}

// The upper bound matters because PutField cuts a width to kLongestField without telling its
// caller, while PositionsOf advances by the full width. A field 70 wide would have 64 bytes
// written, and its last 6 bytes would keep whatever the image held before.
constexpr bool NoFieldTooWide(const std::array<FieldSpec, kFieldCount>& fields) {
    for (const FieldSpec& field : fields) {
        // A width of 0 would give a field the same position as the one after it and write nothing.
        // The limit itself is allowed: TEXT_384 is exactly 64 wide.
        if (field.width == 0 || field.width > kLongestField) return false;
    }
    return true;
}

// dBase names: 1 to 10 capitals, digits and underscores, which no CSV or
// JSON reader needs quoted or escaped.
constexpr bool EveryNameIsADbaseName(const std::array<FieldSpec, kFieldCount>& fields) {
    for (const FieldSpec& field : fields) {
        if (field.name.empty() || field.name.size() > 10) return false;
        for (char c : field.name) {
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
        }
    }
    return true;
}

// A constant says "always ..."; a configured value names its key and default.
// The field reference's tables separate their cells with '|' and '@'.
constexpr bool EveryFieldSaysWhatFillsIt(const std::array<FieldSpec, kFieldCount>& fields) {
    // The text is checked against the row's origin, so that the description and the way the field
    // is treated cannot drift apart unnoticed. The first row that breaks a rule ends the walk, and
    // the build stops at the assertion below.
    for (const FieldSpec& field : fields) {
        const std::string_view source = field.source;
        // An empty text is refused, and so is one with any of these three characters anywhere in
        // it. The backslash counts as well as the two separators.
        if (source.empty() || source.find_first_of("|@\\") != std::string_view::npos) return false;
        // Comparing two truth values makes the rule work both ways: a constant has to start with
        // "always", and a field of another origin must not. The DELETED row passes although it
        // says "always F", because those words come after its byte reference and not at the start.
        if ((field.origin == Origin::kConstant) != source.starts_with("always")) return false;
        // The text has to begin with the configuration file's name and a blank, and to hold ";
        // default " somewhere after it, as TIME_LIMIT does with "at most 255; default 60". Rows
        // from the user record are free of this demand but may name a default too, as SECURITY
        // does.
        if (field.origin == Origin::kConfigured &&
            (!source.starts_with("QUILMET.CFG ") || source.find("; default ") == source.npos)) {
            return false;
        }
    }
    // Only the wording has been compared with the origin. Whether a text still fits its row's
    // reader is not something the compiler can tell, so whoever changes a reader, say from one
    // member to another, has to reword the source by hand.
    return true;
}

static_assert(TotalWidth(kFieldTable) + 1 == kDbfRecordSize,
              "the fields and the deletion flag make up the 838-byte record");
static_assert(NoFieldTooWide(kFieldTable), "every field is 1 to 64 characters wide");
static_assert(EveryNameIsADbaseName(kFieldTable), "every name is a dBase field name");
static_assert(EveryFieldSaysWhatFillsIt(kFieldTable),
              "every field says what fills it, in words that fit the field reference");
static_assert(PositionsOf(kFieldTable)[13] == 128 && PositionsOf(kFieldTable)[45] == 275 &&
                  PositionsOf(kFieldTable)[124] == 830,
              "class codes, the NUL bytes and the last date sit where readers expect them");

}  // namespace

// The table itself sits in the unnamed namespace, so other sources reach it through this copy. Its
// initialiser is a constant expression, which means the array is filled before any dynamic
// initialisation runs and may be used from the start.
const std::array<FieldSpec, kFieldCount> kFields = kFieldTable;
// Computed from the same table as kFields, so a change to a row reaches both arrays in one build.
// Neither should be given values of its own.
const std::array<std::uint16_t, kFieldCount> kFieldPositions = PositionsOf(kFieldTable);

// The user's fields run from NAME at byte 1 to the end of XP_DATE at byte 837, so `record` must
// point at a full record's worth of writable bytes. Byte 0, the deletion flag, has no row in the
// table and therefore no origin; it has to be in the image already, along with the constant and
// configured fields, from an earlier LayOutRecord.
void LayOutUserFields(const UserlogEntry& entry, char* record) {
    // Passing the table as a template argument lets the rows be picked by origin while compiling;
    // 36 of the 125 are marked kUserRecord. The mark therefore has to be true. If a row that reads
    // a member decoded per user were marked constant or configured, it would be left out here, and
    // later users would keep the value that LayOutRecord wrote for the first one. A row marked
    // kUserRecord without need costs only time, since it is written again with the same bytes.
    user_field_layout::LayOutFieldsOfOrigin<kFieldTable, Origin::kUserRecord>(entry, record);
}

}  // namespace quilmet::convert
