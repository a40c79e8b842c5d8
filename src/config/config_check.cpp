/*
 * Turns the result of a configuration line, and the settings it leaves behind, into readable text,
 * changing neither the entry nor the privilege map. A caller can ask DeservesNote about a verdict
 * first and then VerdictText for the sentence. Names and values quoted from the file pass through
 * ShownText, so control and non-ASCII bytes come out as escapes. SettingsInForce works apart from
 * verdicts: it renders the current values and the start-up values in the same way and compares the
 * two texts.
 */
#include "config/config_check.h"

#include "console/text_helpers.h"
#include "dbase/code_pages.h"

namespace quilmet::config {

namespace {

using console::IntToText;
using console::Text;

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendQuoted(Text& text, std::string_view bytes) {
    text.Append('"');
    text.Append(ShownText(bytes));
    text.Append('"');
}

// The verdict's key in a sentence: as the line spells it, without the blanks
// around it.
void AppendKeyName(Text& text, const LineVerdict& verdict) {
    text.Append(ShownText(WithoutBlanksAround(verdict.key)));
}

console::BoundedText<12> Flag(bool on) { return on ? "Y" : "N"; }

}  // namespace

// False for just the two outcomes to which VerdictText gives an empty text. A new outcome
// therefore counts as worth a note at once and needs its own case there, or the note would be
// blank.
bool DeservesNote(const LineVerdict& verdict) {
    return verdict.outcome != LineOutcome::kApplied && verdict.outcome != LineOutcome::kSkipped;
}

Text ShownText(std::string_view bytes) {
    // Counts bytes of the input, not characters written: an escaped byte takes four characters but
    // counts as one, so the result can reach 403 with the dots. Exactly 100 bytes are shown whole;
    // the dots need a 101st.
    constexpr std::size_t kShown = 100;  // characters of the text, before "..."
    Text text;
    std::size_t shown = 0;
    for (char c : bytes) {
        if (shown == kShown) {
            text.Append("...");
            break;
        }
        // Plain char may be signed, and a byte such as 0xE9 would then be negative, failing the
        // range test wrongly described and giving a negative table index below. As unsigned it
        // splits into 14 and 9 and shows as \xE9.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte <= 0x7E) {
            text.Append(c);
        } else {
            text.Append("\\x");
            text.Append(kHexDigits[byte >> 4]);
            text.Append(kHexDigits[byte & 0x0F]);
        }
        ++shown;
    }
    return text;
}

Text VerdictText(const LineVerdict& verdict) {
    Text text;
    const bool priv = verdict.key.View().substr(0, 4) == "PRIV";
    // There is no default case, so a compiler can warn when an outcome is added without a
    // sentence.
    switch (verdict.outcome) {
        case LineOutcome::kApplied:
        case LineOutcome::kSkipped: break;
        case LineOutcome::kMissingEqualSign: text.Append("no equal sign"); break;
        case LineOutcome::kUnknownKey:
            text.Append("unknown key ");
            AppendQuoted(text, verdict.key);
            text.Append(", so the line changes nothing");
            break;
        case LineOutcome::kBlankAroundKey:
            text.Append("blanks around the key ");
            AppendQuoted(text, verdict.key);
            text.Append(", so the line changes nothing");
            break;
        case LineOutcome::kByteOrderMark:
            text.Append("a UTF-8 byte-order mark before the key, so the line changes nothing");
            break;
        case LineOutcome::kIndexOutOfRange:
            text.Append(priv ? "the PRIV index is not 00 to 11" : "the CLS index is not 1 to 6");
            text.Append(", so the line changes nothing");
            break;
        case LineOutcome::kIndexNotANumber:
            text.Append("no number after PRIV, so the line sets PRIV00 to ");
            text.Append(IntToText(verdict.applied));
            break;
        case LineOutcome::kNotANumber:
            text.Append("the value ");
            AppendQuoted(text, verdict.value);
            text.Append(" is not a number and counts as 0: ");
            AppendKeyName(text, verdict);
            text.Append(" is ");
            text.Append(IntToText(verdict.applied));
            break;
        case LineOutcome::kNumberChanged:
            // Both numbers come from the verdict: with 2000 written and 1439 applied for
            // MINS_LIMIT, the text is "2000 does not fit: MINS_LIMIT is 1439".
            text.Append(IntToText(verdict.written));
            text.Append(" does not fit: ");
            AppendKeyName(text, verdict);
            text.Append(" is ");
            text.Append(IntToText(verdict.applied));
            break;
        case LineOutcome::kNoEffect: {
            // MULT_LOGI only turns on; CFG_LFEED and MEP_PROMPT only turn off.
            const bool turnsOn = verdict.key.View() == "MULT_LOGI";
            // An empty value has no first character to read; the zero byte stands in and leads to
            // the "takes" wording.
            const char first = verdict.value.Empty() ? '\0' : verdict.value[0];
            // Tells a request for the opposite state from a value that means nothing here:
            // MULT_LOGI=N gives "cannot be switched back off", MULT_LOGI=5 gives "takes Y or T".
            const bool turnsBack =
                turnsOn ? first == 'N' || first == 'F' : first == 'Y' || first == 'T';
            AppendKeyName(text, verdict);
            if (turnsBack) {
                text.Append(turnsOn ? " cannot be switched back off"
                                    : " cannot be switched back on");
            } else {
                text.Append(turnsOn ? " takes Y or T" : " takes N or F");
            }
            text.Append(", so the line changes nothing");
            break;
        }
        case LineOutcome::kUnknownCodePage:
            if (!console::IsNumberText(verdict.value)) {
                text.Append("the value ");
                AppendQuoted(text, verdict.value);
                text.Append(" is not a number");
            } else {
                text.Append("code page ");
                text.Append(ShownText(verdict.value));
                text.Append(" is not one of");
                // Listed from the driver table itself, so the message follows when a page is added
                // there.
                for (const dbase::CodePageDriver& page : dbase::kCodePageDrivers) {
                    text.Append(' ');
                    text.Append(IntToText(page.codePage));
                }
            }
            text.Append(", so the table keeps the template's code page");
            break;
        case LineOutcome::kMalformedLevels:
            text.Append(
                "PRIV_LEVELS takes twelve ascending levels 0 to 65535, separated by commas");
            break;
        case LineOutcome::kUtf16File:
            text.Append("the file is UTF-16 text, read here byte by byte; save it as plain text");
            break;
    }
    return text;
}

console::BoundedText<72> PrivLevelsText(const convert::PrivLevels& levels) {
    // Twelve levels of at most five digits and eleven commas make 71 characters, which fits in 72.
    console::BoundedText<72> text;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (i > 0) text.Append(',');
        text.Append(IntToText(levels[i]));
    }
    return text;
}

std::array<Setting, kSettingCount> SettingsInForce(const convert::UserlogEntry& entry,
                                                   const convert::PrivMap& privMap,
                                                   const convert::PrivLevels& privLevels) {
    // A second entry holding only the start-up values, so the defaults are not repeated here as
    // literals.
    convert::UserlogEntry start;
    convert::SetEntryDefaults(start);
    std::array<Setting, kSettingCount> settings{};
    std::size_t at = 0;
    // Fills the next slot without a bounds check, so the calls below must total kSettingCount: 12
    // PRIV, PRIV_LEVELS, CFG_LFEED, 6 CLS, 8 limits and switches, CODE_PAGE, 29 in all. The
    // default mark compares texts, so a key set explicitly to its start-up value still counts as
    // default.
    auto put = [&](std::string_view key, std::string_view value, std::string_view startValue) {
        settings[at++] = {key, value, value == startValue};
    };
    for (std::size_t i = 0; i < privMap.size(); ++i) {
        console::BoundedText<12> key{"PRIV"};
        // Padded to two digits, so index 3 gives PRIV03.
        key.Append(console::RightAlign(IntToText(static_cast<std::int32_t>(i)), 2, '0'));
        put(key, IntToText(privMap[i]), "0");
    }
    put("PRIV_LEVELS", PrivLevelsText(privLevels), PrivLevelsText(convert::kDefaultPrivLevels));
    put("CFG_LFEED", Flag(entry.lineFeeds), Flag(start.lineFeeds));
    for (std::size_t i = 0; i < entry.classCodes.Capacity(); ++i) {
        console::BoundedText<12> key{"CLS"};
        key.Append(IntToText(static_cast<std::int32_t>(i + 1)));
        // Each class code is shown as its byte value, 0 to 255; without the cast a high byte could
        // print as a negative number.
        put(key, IntToText(static_cast<std::uint8_t>(entry.classCodes.chars[i])),
            IntToText(static_cast<std::uint8_t>(start.classCodes.chars[i])));
    }
    put("TIME_LIMIT", IntToText(entry.timeLimit), IntToText(start.timeLimit));
    put("DL_LIMIT", IntToText(entry.dlLimit), IntToText(start.dlLimit));
    put("CALL_LIMIT", IntToText(entry.callLimit), IntToText(start.callLimit));
    put("MINS_LIMIT", IntToText(entry.minsLimit), IntToText(start.minsLimit));
    put("MEP_STYLE", IntToText(entry.mepStyle), IntToText(start.mepStyle));
    put("MEP_POINT", IntToText(entry.mepPoint), IntToText(start.mepPoint));
    put("MEP_PROMPT", Flag(entry.mepPrompt), Flag(start.mepPrompt));
    put("MULT_LOGI", Flag(entry.multLogin), Flag(start.multLogin));
    // Without the key the table is marked as the template is.
    put("CODE_PAGE",
        entry.codePage == 0 ? console::BoundedText<12>{"(template)"}
                            : console::BoundedText<12>{IntToText(entry.codePage)},
        "(template)");
    return settings;
}

}  // namespace quilmet::config
