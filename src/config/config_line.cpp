#include "config/config_line.h"

#include "console/text.h"
#include "console/text_helpers.h"
#include "dbase/code_pages.h"

namespace quilmet::config {

namespace {

using console::IsNumberText;
using console::LeftPart;
using console::TextToInt;
using console::TextToLong;
using console::UpperText;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kExactKeys[] = {
    "CFG_LFEED",   "TIME_LIMIT", "DL_LIMIT",   "CALL_LIMIT", "MINS_LIMIT",
    "MEP_STYLE",   "MEP_POINT",  "MEP_PROMPT", "MULT_LOGI",  "CODE_PAGE",
    "PRIV_LEVELS", "USER_FILE",  "CSV_FILE",   "JSON_FILE",  "EXPORT_PASSWORDS"};

constexpr std::uint8_t Low8(std::int32_t number) {
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(number) & 0xFFu);
}

// The first character after upper-casing; an empty value has none.
bool StartsWithEither(const Value& value, char first, char second) {
    return !value.Empty() && (value[0] == first || value[0] == second);
}

bool IsKnownKey(std::string_view name) {
    if (LeftPart(4, name).View() == "PRIV" || LeftPart(3, name).View() == "CLS") return true;
    for (std::string_view key : kExactKeys) {
        if (name == key) return true;
    }
    return false;
}

// Why a key that names nothing names nothing.
LineOutcome UnknownKeyOutcome(std::string_view name) {
    if (name.substr(0, kByteOrderMark.size()) == kByteOrderMark &&
        IsKnownKey(WithoutBlanksAround(name.substr(kByteOrderMark.size())))) {
        return LineOutcome::kByteOrderMark;
    }
    if (IsKnownKey(WithoutBlanksAround(name))) return LineOutcome::kBlankAroundKey;
    return LineOutcome::kUnknownKey;
}

LineVerdict Verdict(LineOutcome outcome) {
    LineVerdict verdict;
    verdict.outcome = outcome;
    return verdict;
}

// The verdict on a number value once `applied` was set from it.
LineVerdict NumberVerdict(const Value& value, std::int32_t applied) {
    LineVerdict verdict;
    verdict.applied = applied;
    if (!IsNumberText(value)) {
        verdict.outcome = LineOutcome::kNotANumber;
        return verdict;
    }
    verdict.written = TextToLong(value);
    if (verdict.written != applied) verdict.outcome = LineOutcome::kNumberChanged;
    return verdict;
}

// A one-way switch `state`, which only turns on (`turnsOn`) or only off: a
// value that turns it does; one that asks for the state in force before it
// turned says what is so; anything else, turning it back among them,
// changes nothing.
LineVerdict ApplySwitch(bool& state, bool turnsOn, const Value& value) {
    const bool toward =
        turnsOn ? StartsWithEither(value, 'Y', 'T') : StartsWithEither(value, 'N', 'F');
    const bool back =
        turnsOn ? StartsWithEither(value, 'N', 'F') : StartsWithEither(value, 'Y', 'T');
    const bool confirms = back && state != turnsOn;
    if (toward) state = turnsOn;
    LineVerdict verdict =
        Verdict(toward || confirms ? LineOutcome::kApplied : LineOutcome::kNoEffect);
    verdict.switchTurnsOn = turnsOn;
    verdict.askedBack = back;
    return verdict;
}

// TIME_LIMIT and CALL_LIMIT: large numbers stop at 255, negative ones keep
// their low byte.
std::uint8_t ByteLimit(const Value& value) {
    const std::int16_t number = TextToInt(value);
    return number > 255 ? 255 : Low8(number);
}

// MEP_STYLE and MEP_POINT: anything above the last style falls back to 1.
std::uint8_t StyleNumber(const Value& value, std::uint8_t highest) {
    const std::uint8_t number = Low8(TextToInt(value));
    return number > highest ? 1 : number;
}

LineVerdict ApplyPriv(const Key& key, const Value& value, convert::PrivMap& privMap) {
    const std::string_view indexText = key.View().substr(4, 2);
    const std::int16_t index = TextToInt(indexText);
    if (index < 0 || static_cast<std::size_t>(index) >= privMap.size()) {
        return Verdict(LineOutcome::kIndexOutOfRange);
    }
    privMap[static_cast<std::size_t>(index)] = Low8(TextToInt(value));
    LineVerdict verdict = NumberVerdict(value, privMap[static_cast<std::size_t>(index)]);
    if (!IsNumberText(indexText)) verdict.outcome = LineOutcome::kIndexNotANumber;
    return verdict;
}

LineVerdict ApplyClass(const Key& key, const Value& value, convert::UserlogEntry& entry) {
    const std::int16_t number = TextToInt(key.View().substr(3, 1));
    if (number < 1 || static_cast<std::size_t>(number) > entry.classCodes.Capacity()) {
        return Verdict(LineOutcome::kIndexOutOfRange);
    }
    // A character of the text is replaced; its length stays as it is.
    char& code = entry.classCodes.chars[static_cast<std::size_t>(number) - 1];
    code = static_cast<char>(Low8(TextToInt(value)));
    return NumberVerdict(value, static_cast<std::uint8_t>(code));
}

LineVerdict ApplyKey(const Key& key, const Value& value, convert::UserlogEntry& entry,
                     convert::PrivMap& privMap) {
    const std::string_view name = key.View();
    if (LeftPart(4, name).View() == "PRIV") return ApplyPriv(key, value, privMap);
    if (name == "CFG_LFEED") return ApplySwitch(entry.lineFeeds, false, value);
    if (LeftPart(3, name).View() == "CLS") return ApplyClass(key, value, entry);
    if (name == "TIME_LIMIT") {
        entry.timeLimit = ByteLimit(value);
        return NumberVerdict(value, entry.timeLimit);
    }
    if (name == "DL_LIMIT") {
        entry.dlLimit = TextToLong(value);
        return NumberVerdict(value, entry.dlLimit);
    }
    if (name == "CALL_LIMIT") {
        entry.callLimit = ByteLimit(value);
        return NumberVerdict(value, entry.callLimit);
    }
    if (name == "MINS_LIMIT") {
        const auto minutes = static_cast<std::uint16_t>(TextToInt(value));
        entry.minsLimit = minutes > 1439 ? 1439 : minutes;
        return NumberVerdict(value, entry.minsLimit);
    }
    if (name == "MEP_STYLE") {
        entry.mepStyle = StyleNumber(value, 3);
        return NumberVerdict(value, entry.mepStyle);
    }
    if (name == "MEP_POINT") {
        entry.mepPoint = StyleNumber(value, 2);
        return NumberVerdict(value, entry.mepPoint);
    }
    if (name == "MEP_PROMPT") return ApplySwitch(entry.mepPrompt, false, value);
    if (name == "MULT_LOGI") return ApplySwitch(entry.multLogin, true, value);
    if (name == "CODE_PAGE") {
        // A later line wins, an unknown page too: it leaves the template's.
        // The whole number is read: 66386 is no page, whatever its low bits.
        const std::int32_t number = TextToLong(value);
        const auto page = static_cast<std::uint16_t>(number > 0 && number <= 0xFFFF ? number : 0);
        if (dbase::LanguageDriverOf(page) == 0) {
            entry.codePage = 0;
            return Verdict(LineOutcome::kUnknownCodePage);
        }
        entry.codePage = page;
        return NumberVerdict(value, page);
    }
    // Any other key is ignored; only a check says so.
    return Verdict(UnknownKeyOutcome(name));
}

}  // namespace

bool ParsePrivLevels(std::string_view text, convert::PrivLevels& levels) {
    convert::PrivLevels parsed{};
    std::size_t count = 0;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view item = WithoutBlanksAround(text.substr(start, comma - start));
        if (item.empty() || item.size() > 5 || count == parsed.size()) return false;
        std::uint32_t level = 0;
        for (char c : item) {
            if (c < '0' || c > '9') return false;
            level = level * 10 + static_cast<std::uint32_t>(c - '0');
        }
        if (level > 0xFFFF || (count > 0 && level <= parsed[count - 1])) return false;
        parsed[count++] = static_cast<std::uint16_t>(level);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (count != parsed.size()) return false;
    levels = parsed;
    return true;
}

std::string_view WithoutBlanksAround(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

LineVerdict ApplyConfigLine(std::string_view line, convert::UserlogEntry& entry,
                            convert::PrivMap& privMap, convert::PrivLevels& privLevels,
                            console::FilePath* userFile, CompanionKeys* companions) {
    // The "=" is looked for before the comment is cut off, so an "=" inside
    // the comment passes.
    const std::size_t equal = line.find('=');
    const std::size_t comment = line.find(';');
    if (line.empty() || comment == 0) return Verdict(LineOutcome::kSkipped);
    if (equal == std::string_view::npos) return Verdict(LineOutcome::kMissingEqualSign);

    const std::string_view used = line.substr(0, comment);  // npos keeps the whole line
    // Blanks are kept: they belong to the key or the value.
    const Key key{UpperText(used.substr(0, equal < used.size() ? equal : used.size()))};
    const std::string_view written =
        equal < used.size() ? used.substr(equal + 1) : std::string_view{};
    const Value value{UpperText(written)};
    const bool csvFile = key.View() == "CSV_FILE";
    if (key.View() == "USER_FILE" || csvFile || key.View() == "JSON_FILE") {
        // A path, as written: upper-cased or cut it would name another file
        // where names are case-sensitive. Empty, the default look-up, or no
        // companion.
        if (key.View() == "USER_FILE") {
            if (userFile != nullptr) *userFile = console::FilePath{written};
        } else if (companions != nullptr) {
            (csvFile ? companions->csvFile : companions->jsonFile) = console::FilePath{written};
        }
        LineVerdict verdict = Verdict(LineOutcome::kApplied);
        verdict.key = key;
        verdict.value = Value{written};
        return verdict;
    }
    // Twelve levels of up to five digits outgrow a value's 40 characters:
    // PRIV_LEVELS reads the whole line before its comment. Tested before the
    // PRIV keys, whose prefix it shares.
    LineVerdict verdict;
    if (key.View() == "PRIV_LEVELS") {
        verdict = Verdict(ParsePrivLevels(written, privLevels) ? LineOutcome::kApplied
                                                               : LineOutcome::kMalformedLevels);
    } else if (key.View() == "EXPORT_PASSWORDS") {
        bool unused = false;
        verdict =
            ApplySwitch(companions != nullptr ? companions->exportPasswords : unused, true, value);
    } else {
        verdict = ApplyKey(key, value, entry, privMap);
    }
    verdict.key = key;
    verdict.value = value;
    return verdict;
}

}  // namespace quilmet::config
