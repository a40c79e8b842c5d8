#include "convert/companion_text.h"

#include <cstring>

#include "convert/user_field_layout.h"
#include "dbase/code_page_unicode.h"

namespace quilmet::convert {

namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

ByteForm Utf8Of(std::uint16_t code) {
    ByteForm form{};
    if (code < 0x80) {
        form.bytes[0] = static_cast<char>(code);
        form.length = 1;
    } else if (code < 0x800) {
        form.bytes[0] = static_cast<char>(0xC0 | (code >> 6));
        form.bytes[1] = static_cast<char>(0x80 | (code & 0x3F));
        form.length = 2;
    } else {
        form.bytes[0] = static_cast<char>(0xE0 | (code >> 12));
        form.bytes[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        form.bytes[2] = static_cast<char>(0x80 | (code & 0x3F));
        form.length = 3;
    }
    return form;
}

ByteForm Spelled(std::string_view text) {
    ByteForm form{};
    std::memcpy(form.bytes.data(), text.data(), text.size());
    form.length = static_cast<std::uint8_t>(text.size());
    return form;
}

// JSON's escape of a control byte: the short ones where JSON has them.
ByteForm JsonEscape(std::uint8_t byte) {
    switch (byte) {
        case '\b': return Spelled("\\b");
        case '\f': return Spelled("\\f");
        case '\n': return Spelled("\\n");
        case '\r': return Spelled("\\r");
        case '\t': return Spelled("\\t");
        default: break;
    }
    const char escape[6] = {'\\', 'u', '0', '0', kHexDigits[byte >> 4], kHexDigits[byte & 0xF]};
    return Spelled({escape, sizeof escape});
}

bool IsBlankOrNul(char byte) { return byte == ' ' || byte == '\0'; }

// Copies a field's or a key's few bytes in moves of a constant size, which
// a library call per field would cost more than.
inline void CopyBytes(char* to, const char* from, std::size_t count) {
    if (count > 32) {
        std::memcpy(to, from, count);
    } else {
        convert::user_field_layout::CopyShort(to, from, count);
    }
}

// The field's bytes without the trailing blanks and NULs.
std::string_view Trimmed(const char* field, std::size_t width) {
    while (width > 0 && IsBlankOrNul(field[width - 1])) --width;
    return {field, width};
}

char* PutText(const ByteForms& forms, CompanionForm form, std::string_view bytes, char* out) {
    std::uint8_t marks = 0;
    for (char byte : bytes) marks |= forms.marks[static_cast<std::uint8_t>(byte)];
    const bool quoted = form == CompanionForm::kJsonLines || (marks & ByteForms::kNeedsQuotes) != 0;
    if (quoted) *out++ = '"';
    if ((marks & ByteForms::kChanged) == 0) {
        // Plain ASCII, the usual name: as it stands.
        CopyBytes(out, bytes.data(), bytes.size());
        out += bytes.size();
    } else {
        for (char byte : bytes) {
            const ByteForm& spelled = forms.of[static_cast<std::uint8_t>(byte)];
            std::memcpy(out, &spelled, sizeof spelled);  // eight bytes; only `length` count
            out += spelled.length;
        }
    }
    if (quoted) *out++ = '"';
    return out;
}

// JSON's number: an optional minus, then 0 or digits without a leading 0.
bool IsJsonNumber(std::string_view text) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    if (text.empty() || (text.front() == '0' && text.size() > 1)) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

char* PutValue(const ByteForms& forms, CompanionForm form, const CompanionPlan::Step& field,
               const char* record, char* out) {
    const std::size_t width = field.width;
    const char* bytes = record + field.position;
    const bool json = form == CompanionForm::kJsonLines;
    switch (field.type) {
        default: return PutText(forms, form, Trimmed(bytes, width), out);
        case 'N': {
            std::string_view number = Trimmed(bytes, width);
            while (!number.empty() && IsBlankOrNul(number.front())) number.remove_prefix(1);
            if (json && !IsJsonNumber(number)) {
                std::memcpy(out, "null", 4);
                return out + 4;
            }
            // Anything but a number stays the text it is.
            if (!json && !IsJsonNumber(number)) return PutText(forms, form, number, out);
            CopyBytes(out, number.data(), number.size());
            return out + number.size();
        }
        case 'L': {
            const std::string_view spelled = bytes[0] == 'T'   ? (json ? "true" : "T")
                                             : bytes[0] == 'F' ? (json ? "false" : "F")
                                                               : (json ? "null" : "");
            std::memcpy(out, spelled.data(), spelled.size());
            return out + spelled.size();
        }
    }
}

void AppendText(CompanionPlan& plan, std::size_t& length, std::string_view text) {
    std::memcpy(plan.text.data() + length, text.data(), text.size());
    length += text.size();
}

}  // namespace

ByteForms ByteFormsOf(CompanionForm form, std::uint16_t codePage) {
    ByteForms forms;
    const dbase::UpperHalf& upper = dbase::UpperHalfOf(codePage);
    for (std::size_t byte = 0; byte < 256; ++byte) {
        const auto code = static_cast<std::uint8_t>(byte);
        ByteForm& spelled = forms.of[byte];
        if (byte >= 0x80) {
            spelled = Utf8Of(upper[byte - 0x80]);
        } else if (byte == 0) {
            spelled = Spelled("");  // NUL bytes are left out
        } else if (form == CompanionForm::kJsonLines && (byte < 0x20 || byte == 0x7F)) {
            spelled = JsonEscape(code);
        } else if (form == CompanionForm::kJsonLines && (byte == '"' || byte == '\\')) {
            const char escape[2] = {'\\', static_cast<char>(code)};
            spelled = Spelled({escape, 2});
        } else if (form == CompanionForm::kCsv && byte == '"') {
            spelled = Spelled("\"\"");
        } else {
            spelled = Utf8Of(code);
        }
        const bool needsQuotes = form == CompanionForm::kCsv &&
                                 (byte == ',' || byte == '"' || byte == '\r' || byte == '\n');
        const bool changed = spelled.length != 1 || spelled.bytes[0] != static_cast<char>(code);
        forms.marks[byte] = static_cast<std::uint8_t>((needsQuotes ? ByteForms::kNeedsQuotes : 0) |
                                                      (changed ? ByteForms::kChanged : 0));
    }
    return forms;
}

CompanionColumns ColumnsOf(bool withPasswords) {
    CompanionColumns columns;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        columns.included[i] = withPasswords || kFields[i].name != "PASSWORD";
    }
    return columns;
}

void CompanionHeader(CompanionForm form, const CompanionColumns& columns, CompanionLine& line) {
    line.length = 0;
    if (form != CompanionForm::kCsv) return;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (!columns.included[i]) continue;
        if (line.length > 0) line.chars[line.length++] = ',';
        std::memcpy(line.chars.data() + line.length, kFields[i].name.data(),
                    kFields[i].name.size());
        line.length += kFields[i].name.size();
    }
    line.chars[line.length++] = '\r';
    line.chars[line.length++] = '\n';
}

void PlanCompanionLines(CompanionForm form, std::uint16_t codePage, const CompanionColumns& columns,
                        const char* firstRecord, CompanionPlan& plan, bool everyField) {
    plan.form = form;
    plan.bytes = ByteFormsOf(form, codePage);
    plan.stepCount = 0;
    const bool json = form == CompanionForm::kJsonLines;
    std::size_t length = 0;
    std::size_t stepStart = 0;
    bool first = true;
    if (json) AppendText(plan, length, "{");
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (!columns.included[i]) continue;
        if (!first) AppendText(plan, length, ",");
        first = false;
        if (json) {
            AppendText(plan, length, "\"");
            AppendText(plan, length, kFields[i].name);
            AppendText(plan, length, "\":");
        }
        const CompanionPlan::Step field{static_cast<std::uint16_t>(stepStart),
                                        static_cast<std::uint16_t>(length - stepStart),
                                        kFieldPositions[i], kFields[i].width,
                                        static_cast<std::uint8_t>(DbfTypeOf(kFields[i].rendering))};
        if (everyField || kFields[i].origin == Origin::kUserRecord) {
            plan.steps[plan.stepCount++] = field;
            stepStart = length;
        } else {
            char* const at = plan.text.data() + length;
            length +=
                static_cast<std::size_t>(PutValue(plan.bytes, form, field, firstRecord, at) - at);
        }
    }
    AppendText(plan, length, json ? "}\n" : "\r\n");
    plan.steps[plan.stepCount++] = {static_cast<std::uint16_t>(stepStart),
                                    static_cast<std::uint16_t>(length - stepStart), 0, 0, 0};
}

void FormatCompanionLine(const CompanionPlan& plan, const char* record, CompanionLine& line) {
    char* out = line.chars.data();
    for (std::size_t s = 0; s < plan.stepCount; ++s) {
        const CompanionPlan::Step& step = plan.steps[s];
        CopyBytes(out, plan.text.data() + step.textStart, step.textLength);
        out += step.textLength;
        if (step.width != 0) out = PutValue(plan.bytes, plan.form, step, record, out);
    }
    line.length = static_cast<std::size_t>(out - line.chars.data());
}

}  // namespace quilmet::convert
