// A record image as CSV and JSON Lines: each kind of field value in both
// forms, the header row, the columns, and the plan that copies the fields a
// run lays out once, which must give the very line of a full reading.
#include "convert/companion_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/dbf_record.h"
#include "convert/record_layout.h"
#include "record_builders.h"

namespace quilmet::convert {
namespace {

using namespace std::string_view_literals;
using namespace testing_support;

// A linear search by name. An unknown name records a failure, which does not end the test, and
// yields index 0 so that callers still have a valid index; whatever they report after that
// concerns the first field.
std::size_t FieldIndex(std::string_view name) {
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (kFields[i].name == name) return i;
    }
    ADD_FAILURE() << "no field " << name;
    return 0;
}

// An image of blanks with `bytes` at the start of the named field, padded
// with blanks to its width.
DbfRecord ImageWith(std::string_view name, std::string_view bytes) {
    DbfRecord image;
    // Blanks everywhere first, so that a value shorter than its field is padded on the right, and
    // the fields not under test are empty.
    image.bytes.fill(' ');
    const std::size_t field = FieldIndex(name);
    // The copy goes by the length of `bytes`, not by the field's width: a longer value would run
    // into the next field.
    EXPECT_LE(bytes.size(), kFields[field].width);
    // The value lands at the start of its field, so a right-aligned number must bring its own
    // leading blanks, as "   42" does for CALLS.
    std::copy(bytes.begin(), bytes.end(), image.bytes.begin() + kFieldPositions[field]);
    return image;
}

// The line of an image that holds only the named field.
std::string LineOfField(CompanionForm form, std::uint16_t codePage, std::string_view name,
                        const DbfRecord& image) {
    CompanionColumns columns;
    columns.included[FieldIndex(name)] = true;
    // The plan and the line are shared by all calls; each is written anew before it is read.
    static CompanionPlan plan;
    PlanCompanionLines(form, codePage, columns, image.bytes.data(), plan, true);
    static CompanionLine line;
    FormatCompanionLine(plan, image.bytes.data(), line);
    // A copy, not a view: the next call writes over the same static line.
    return std::string(line.View());
}

// Text drops its NULs and then its trailing blanks: "A\0B \0 \0" becomes "AB", while the inner
// blank of "A \0B" stays. CSV quotes a value only for a comma, a quote, CR or LF; leading blanks
// and control characters go out bare. JSON escapes control characters instead. The code page
// decides the character: 0x9B is a cent sign in 437 and an o with a stroke in 850.
TEST(CompanionTextTest, EachKindOfValueInBothForms) {
    // A number that JSON cannot take as it stands (blank, "12x", a bare "-", or "007" with its
    // leading zeros) becomes null there, while CSV keeps its characters without the padding. A
    // logical other than T or F is empty in CSV and null in JSON. Values holding NULs need the
    // `sv` suffix, as a plain literal would end at the first one.
    const struct {
        std::string_view field;
        std::string_view bytes;
        std::uint16_t codePage;
        std::string_view csv;   // without the CRLF
        std::string_view json;  // the value after the key
    } cases[] = {
        {"NAME", "Jo Smith", 437, "Jo Smith", "\"Jo Smith\""},
        {"NAME", "Smith, Jo", 437, "\"Smith, Jo\"", "\"Smith, Jo\""},
        {"NAME", "Jo \"X\" Smith", 437, "\"Jo \"\"X\"\" Smith\"", "\"Jo \\\"X\\\" Smith\""},
        {"NAME", "a\r\nb", 437, "\"a\r\nb\"", "\"a\\r\\nb\""},
        {"NAME", "a\rb", 437, "\"a\rb\"", "\"a\\rb\""},
        {"NAME", "a\nb", 437, "\"a\nb\"", "\"a\\nb\""},
        {"NAME", "  lead", 437, "  lead", "\"  lead\""},
        {"NAME", "A\0B \0 \0"sv, 437, "AB", "\"AB\""},
        {"NAME", "A \0B"sv, 437, "A B", "\"A B\""},
        {"NAME", "\0\0\0\0"sv, 437, "", "\"\""},
        {"NAME", "", 437, "", "\"\""},
        {"NAME", "\x01\x1F\x7F", 437, "\x01\x1F\x7F", "\"\\u0001\\u001f\\u007f\""},
        {"NAME", "\t\b\f", 437, "\t\b\f", "\"\\t\\b\\f\""},
        {"NAME", "back\\slash", 437, "back\\slash", "\"back\\\\slash\""},
        {"NAME", "Jos\x82", 437, "Jos\xC3\xA9", "\"Jos\xC3\xA9\""},
        {"NAME", "Jos\x82", 850, "Jos\xC3\xA9", "\"Jos\xC3\xA9\""},
        {"NAME", "\x9B\xD5", 437, "\xC2\xA2\xE2\x95\x92", "\"\xC2\xA2\xE2\x95\x92\""},
        {"NAME", "\x9B\xD5", 850, "\xC3\xB8\xC4\xB1", "\"\xC3\xB8\xC4\xB1\""},
        {"CITY", "\x80,\x9A", 866, "\"\xD0\x90,\xD0\xAA\"", "\"\xD0\x90,\xD0\xAA\""},
        {"CLASSES", "\0\0\0\0\0\0"sv, 437, "", "\"\""},
        {"BYTES_275", "\0\0\0\0\0\0  "sv, 437, "", "\"\""},
        {"LAST_DATE", "19950323", 437, "19950323", "\"19950323\""},
        {"DATE_1", "00000000", 437, "00000000", "\"00000000\""},
        {"CALLS", "   42", 437, "42", "42"},
        {"CALLS", "    0", 437, "0", "0"},
        {"DL_BYTES", "     -1024", 437, "-1024", "-1024"},
        {"DL_BYTES", "-214748364", 437, "-214748364", "-214748364"},
        {"DL_BYTES", "", 437, "", "null"},
        {"DL_BYTES", "  12x", 437, "12x", "null"},
        {"DL_BYTES", "  007", 437, "007", "null"},
        {"DL_BYTES", "     -", 437, "-", "null"},
        {"VIDEO_ON", "T", 437, "T", "true"},
        {"VIDEO_ON", "F", 437, "F", "false"},
        {"VIDEO_ON", "?", 437, "", "null"},
        {"VIDEO_ON", " ", 437, "", "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " \"" + std::string(c.bytes) + "\" in " +
                     std::to_string(c.codePage));
        const DbfRecord image = ImageWith(c.field, c.bytes);
        // With one column there is no separator, so CALLS "   42" gives `42` and CRLF here, and
        // `{"CALLS":42}` with a bare LF below.
        EXPECT_EQ(LineOfField(CompanionForm::kCsv, c.codePage, c.field, image),
                  std::string(c.csv) + "\r\n");
        EXPECT_EQ(LineOfField(CompanionForm::kJsonLines, c.codePage, c.field, image),
                  "{\"" + std::string(c.field) + "\":" + std::string(c.json) + "}\n");
    }
}

TEST(CompanionTextTest, HeaderRowNamesTheColumnsAndPasswordOnlyWhenAsked) {
    for (const bool withPasswords : {false, true}) {
        SCOPED_TRACE(withPasswords ? "with passwords" : "without");
        const CompanionColumns columns = ColumnsOf(withPasswords);
        CompanionLine header;
        CompanionHeader(CompanionForm::kCsv, columns, header);
        const std::string_view text = header.View();
        EXPECT_TRUE(text.starts_with(withPasswords ? "NAME,HANDLE,CITY,PASSWORD,SECURITY,"
                                                   : "NAME,HANDLE,CITY,SECURITY,"));
        EXPECT_TRUE(text.ends_with(",XP_DATE\r\n")) << text.substr(text.size() - 20);
        std::size_t commas = 0;
        for (char c : text) commas += c == ',';
        // n columns have n - 1 commas between them; without the password there is one column
        // fewer, hence kFieldCount - 2.
        EXPECT_EQ(commas, withPasswords ? kFieldCount - 1 : kFieldCount - 2);

        // JSON Lines has no header row. `header` still holds the CSV row from above, so the length
        // of 0 also shows that it is emptied.
        CompanionHeader(CompanionForm::kJsonLines, columns, header);
        EXPECT_EQ(header.length, 0u);
    }
}

TEST(CompanionTextTest, PasswordLeftOutOfTheLinesUnlessAsked) {
    // The password is in the image on each pass; only the chosen columns differ.
    UserlogEntry entry = Decoded(MakeRecord({{0, Bytes("Ann")}, {112, Bytes("s3cret")}}));
    const std::string image = LaidOut(entry);
    for (const bool withPasswords : {false, true}) {
        for (const CompanionForm form : {CompanionForm::kCsv, CompanionForm::kJsonLines}) {
            static CompanionPlan plan;
            static CompanionLine line;
            PlanCompanionLines(form, 437, ColumnsOf(withPasswords), image.data(), plan);
            FormatCompanionLine(plan, image.data(), line);
            EXPECT_EQ(line.View().find("s3cret") != std::string_view::npos, withPasswords);
            // CSV lines carry no keys, so the key can appear only in JSON; looking for it as well
            // catches a column left in with an empty value.
            EXPECT_EQ(line.View().find("\"PASSWORD\":") != std::string_view::npos,
                      withPasswords && form == CompanionForm::kJsonLines);
        }
    }
}

// The run lays the first record out whole and later ones only in their
// user fields; the plan made from the first must give, for a later record,
// the line that reading every field of it gives.
TEST(CompanionTextTest, PlanFromTheFirstRecordGivesTheFullLineOfLaterOnes) {
    // The comma makes CSV quote this name; the later name needs quoting for other reasons, so
    // nothing of the first name's form may stay in the plan.
    UserlogEntry entry = Decoded(MakeRecord({{0, Bytes("First, User")}, {36, Bytes("Town")}}));
    entry.timeLimit = 45;
    entry.classCodes = "ABCDEF";
    DbfRecord image;
    LayOutRecord(entry, image);
    // Kept before the later record is laid out over the same image.
    const DbfRecord first = image;

    // 0x9B differs between the two code pages tried below, and the bytes 7, 1 are a little-endian
    // 263.
    UserlogEntry later = Decoded(MakeRecord(
        {{0, Bytes("Zo\x82 \"Q\"\r\n")}, {36, Bytes("\x9B")}, {128, {7, 1}}, {133, {1}}}));
    later.timeLimit = entry.timeLimit;
    later.classCodes = entry.classCodes;
    // Written over the first record's image, not a blank one: the fields it leaves alone keep the
    // first record's values.
    LayOutUserFields(later, image);

    for (const CompanionForm form : {CompanionForm::kCsv, CompanionForm::kJsonLines}) {
        for (const std::uint16_t page : {437, 850}) {
            static CompanionPlan planned, full;
            static CompanionLine fromPlan, fromAll;
            PlanCompanionLines(form, page, ColumnsOf(false), first.bytes.data(), planned);
            PlanCompanionLines(form, page, ColumnsOf(false), image.bytes.data(), full, true);
            FormatCompanionLine(planned, image.bytes.data(), fromPlan);
            FormatCompanionLine(full, image.bytes.data(), fromAll);
            // Equal lines could both lack a value, so the checks below also look for one of the
            // later record's own and two set alike in both records.
            EXPECT_EQ(fromPlan.View(), fromAll.View());
            EXPECT_NE(fromPlan.View().find("263"), std::string_view::npos);  // CALLS 7 + 256
            EXPECT_NE(fromPlan.View().find("45"), std::string_view::npos);
            EXPECT_NE(fromPlan.View().find("ABCDEF"), std::string_view::npos);
        }
    }
}

// The fixed buffer holds the longest line any image can make.
TEST(CompanionTextTest, LongestLinesFitTheBuffer) {
    // Each fill grows in its own way: 0x01 takes six characters as a JSON escape, 0xDB three bytes
    // in UTF-8, a quote is doubled in CSV, and a comma forces CSV quotes.
    for (const char fill : {'\x01', '\xDB', '"', ','}) {
        DbfRecord image;
        image.bytes.fill(fill);
        for (const CompanionForm form : {CompanionForm::kCsv, CompanionForm::kJsonLines}) {
            static CompanionPlan plan;
            static CompanionLine line;
            PlanCompanionLines(form, 437, ColumnsOf(true), image.bytes.data(), plan, true);
            FormatCompanionLine(plan, image.bytes.data(), line);
            EXPECT_LE(line.length, kLongestCompanionLine);
            // An empty or cut line would pass the upper limit; this shows that the fill really
            // reached the line.
            EXPECT_GT(line.length, kDbfRecordSize);
        }
    }
}

}  // namespace
}  // namespace quilmet::convert
