// What every fuzz target checks of the records and entries it produces.
//
// A broken invariant prints what broke and aborts, which libFuzzer and the
// replay both report as a crash with the input that caused it.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "convert/dbf_record.h"
#include "convert/decode_user_record.h"
#include "convert/record_layout.h"
#include "convert/userlog_entry.h"
#include "dbase/code_pages.h"

namespace quilmet::fuzz {

[[noreturn]] inline void Broken(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "invariant broken: %s %.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

inline void Check(bool holds, const char* what, std::string_view detail = {}) {
    if (!holds) Broken(what, detail);
}

// The entry as a run has it when the configuration is read: the start-up
// values, and (so that every field shows something) one user decoded.
inline const convert::UserlogEntry& StartingEntry() {
    static const convert::UserlogEntry entry = [] {
        convert::UserlogEntry start;
        convert::SetEntryDefaults(start);
        convert::UserRecord user;
        for (std::size_t i = 0; i < user.bytes.size(); ++i) {
            user.bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
        }
        const convert::PrivMap privMap{};
        convert::DecodeUserFields(user, convert::UserLayout::kMaximus2, privMap,
                                  convert::kDefaultPrivLevels, start);
        return start;
    }();
    return entry;
}

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number field: blanks, then an optional minus, then at least one digit.
inline bool IsNumberField(std::string_view field) {
    std::size_t at = 0;
    while (at < field.size() && field[at] == ' ') ++at;
    if (at < field.size() && field[at] == '-') ++at;
    if (at == field.size()) return false;
    for (; at < field.size(); ++at) {
        if (!IsDigit(field[at])) return false;
    }
    return true;
}

inline bool OnlyOf(std::string_view field, std::string_view allowed) {
    return field.find_first_not_of(allowed) == std::string_view::npos;
}

// Date (YYYYMMDD) and time (HHMM) fields hold digits only, bit strings only
// X and ".".
inline bool IsStampField(std::string_view name) {
    return name.find("DATE") != std::string_view::npos ||
           (name.find("TIME") != std::string_view::npos && name != "TIME_LIMIT");
}

// The record image of `entry`, laid out twice, into a buffer of zero bytes
// and into one of 0xFF bytes: every byte must be written, and the same.
inline convert::DbfRecord LayOut(const convert::UserlogEntry& entry) {
    convert::DbfRecord zeros;
    zeros.bytes.fill('\0');
    convert::DbfRecord ones;
    ones.bytes.fill('\xFF');
    convert::LayOutRecord(entry, zeros);
    convert::LayOutRecord(entry, ones);
    Check(zeros.bytes == ones.bytes, "a byte of the record is not written by LayOutRecord");
    return zeros;
}

// Every field of an 838-byte image as its rendering allows.
inline void CheckRecord(const convert::DbfRecord& record) {
    static_assert(sizeof(record.bytes) == 838, "a record is 838 bytes");
    Check(record.bytes[0] == ' ', "the deletion flag is not a blank");
    for (std::size_t i = 0; i < convert::kFields.size(); ++i) {
        const convert::FieldSpec& layout = convert::kFields[i];
        const std::string_view field(record.bytes.data() + convert::kFieldPositions[i],
                                     layout.width);
        switch (layout.rendering) {
            case convert::Rendering::kNumber:
                Check(IsNumberField(field), "not a number:", layout.name);
                break;
            case convert::Rendering::kLogical:
                Check(field == "T" || field == "F", "not T or F:", layout.name);
                break;
            case convert::Rendering::kCharacter:
                Check(field[0] >= 'A' && field[0] <= 'Z', "not a letter:", layout.name);
                break;
            case convert::Rendering::kText:
                if (IsStampField(layout.name))
                    Check(OnlyOf(field, "0123456789"), "not digits:", layout.name);
                if (layout.name.substr(0, 5) == "KEYS_")
                    Check(OnlyOf(field, "X."), "not a bit string:", layout.name);
                break;
        }
    }
}

// The configured members as the configuration may leave them: within
// their caps, and the switches moved only the one way they can move.
inline void CheckConfigured(const convert::UserlogEntry& before,
                            const convert::UserlogEntry& after) {
    Check(after.minsLimit <= 1439, "MINS_LIMIT above 1439");
    Check(after.mepStyle <= 3, "MEP_STYLE above 3");
    Check(after.mepPoint <= 2, "MEP_POINT above 2");
    Check(after.classCodes.Length() == 6, "the class codes are not six characters");
    Check(before.lineFeeds || !after.lineFeeds, "CFG_LFEED switched back on");
    Check(before.mepPrompt || !after.mepPrompt, "MEP_PROMPT switched back on");
    Check(!before.multLogin || after.multLogin, "MULT_LOGI switched back off");
    Check(after.codePage == 0 || dbase::LanguageDriverOf(after.codePage) != 0,
          "CODE_PAGE set to a page without a language driver byte");
}

// Fields of `after` that a configuration line may not change are as in
// `before`: only the configured ones may differ.
inline void CheckOnlyConfiguredChanged(const convert::DbfRecord& before,
                                       const convert::DbfRecord& after) {
    Check(before.bytes[0] == after.bytes[0], "the deletion flag changed");
    for (std::size_t i = 0; i < convert::kFields.size(); ++i) {
        const convert::FieldSpec& layout = convert::kFields[i];
        if (layout.origin == convert::Origin::kConfigured) continue;
        const std::size_t at = convert::kFieldPositions[i];
        Check(std::string_view(before.bytes.data() + at, layout.width) ==
                  std::string_view(after.bytes.data() + at, layout.width),
              "a field no key sets changed:", layout.name);
    }
}

}  // namespace quilmet::fuzz
