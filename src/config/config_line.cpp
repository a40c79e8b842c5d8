#include "config/config_line.h"

#include "console/text.h"
#include "console/text_helpers.h"

namespace quilmet::config {

namespace {

using console::LeftPart;
using console::TextToInt;
using console::TextToLong;
using console::UpperText;

using Key = console::BoundedText<kKeyLength>;
using Value = console::BoundedText<kValueLength>;

constexpr std::uint8_t Low8(std::int32_t number) {
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(number) & 0xFFu);
}

// The first character after upper-casing; an empty value has none.
bool StartsWithEither(const Value& value, char first, char second) {
    return !value.Empty() && (value[0] == first || value[0] == second);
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

void ApplyPriv(const Key& key, const Value& value, convert::PrivMap& privMap) {
    const std::int16_t index = TextToInt(key.View().substr(4, 2));
    if (index < 0 || static_cast<std::size_t>(index) >= privMap.size()) return;
    privMap[static_cast<std::size_t>(index)] = Low8(TextToInt(value));
}

void ApplyClass(const Key& key, const Value& value, convert::UserlogEntry& entry) {
    const std::int16_t number = TextToInt(key.View().substr(3, 1));
    if (number < 1 || static_cast<std::size_t>(number) > entry.classCodes.Capacity()) return;
    // A character of the text is replaced; its length stays as it is.
    entry.classCodes.chars[static_cast<std::size_t>(number) - 1] =
        static_cast<char>(Low8(TextToInt(value)));
}

void ApplyKey(const Key& key, const Value& value, convert::UserlogEntry& entry,
              convert::PrivMap& privMap) {
    const std::string_view name = key.View();
    if (LeftPart(4, name).View() == "PRIV") {
        ApplyPriv(key, value, privMap);
    } else if (name == "CFG_LFEED") {
        if (StartsWithEither(value, 'N', 'F')) entry.lineFeeds = false;
    } else if (LeftPart(3, name).View() == "CLS") {
        ApplyClass(key, value, entry);
    } else if (name == "TIME_LIMIT") {
        entry.timeLimit = ByteLimit(value);
    } else if (name == "DL_LIMIT") {
        entry.dlLimit = TextToLong(value);
    } else if (name == "CALL_LIMIT") {
        entry.callLimit = ByteLimit(value);
    } else if (name == "MINS_LIMIT") {
        const auto minutes = static_cast<std::uint16_t>(TextToInt(value));
        entry.minsLimit = minutes > 1439 ? 1439 : minutes;
    } else if (name == "MEP_STYLE") {
        entry.mepStyle = StyleNumber(value, 3);
    } else if (name == "MEP_POINT") {
        entry.mepPoint = StyleNumber(value, 2);
    } else if (name == "MEP_PROMPT") {
        if (StartsWithEither(value, 'N', 'F')) entry.mepPrompt = false;
    } else if (name == "MULT_LOGI") {
        if (StartsWithEither(value, 'Y', 'T')) entry.multLogin = true;
    }
    // Any other key is ignored without a message.
}

}  // namespace

LineOutcome ApplyConfigLine(std::string_view line, convert::UserlogEntry& entry,
                            convert::PrivMap& privMap) {
    // The "=" is looked for before the comment is cut off, so an "=" inside
    // the comment passes.
    const std::size_t equal = line.find('=');
    const std::size_t comment = line.find(';');
    if (line.empty() || comment == 0) return LineOutcome::kDone;
    if (equal == std::string_view::npos) return LineOutcome::kMissingEqualSign;

    const std::string_view used = line.substr(0, comment);  // npos keeps the whole line
    // Blanks are kept: they belong to the key or the value.
    const Key key{UpperText(used.substr(0, equal < used.size() ? equal : used.size()))};
    const Value value{UpperText(equal < used.size() ? used.substr(equal + 1) : std::string_view{})};
    ApplyKey(key, value, entry, privMap);
    return LineOutcome::kDone;
}

}  // namespace quilmet::config
