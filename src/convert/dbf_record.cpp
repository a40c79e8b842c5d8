/*
 * Turns a decoded entry into the fixed-width image of one record: a walk over the field table
 * reads each value, renders it as its row asks and writes it at the position held under the same
 * index in kFieldPositions, so the two arrays must stay in step.
 */
#include "convert/dbf_record.h"

#include <cstring>

#include "console/text_helpers.h"
#include "convert/record_layout.h"

namespace quilmet::convert {

void PutField(DbfRecord& record, std::uint16_t position, std::uint16_t width,
              std::string_view text) {
    if (width > kLongestField) width = kLongestField;
    const std::size_t copied = text.size() < width ? text.size() : width;
    // `position` plus the cut width must stay within the image; LayOutRecord takes both from the
    // checked table.
    char* field = record.bytes.data() + position;
    std::memcpy(field, text.data(), copied);
    std::memset(field + copied, ' ', width - copied);
}

void LayOutRecord(const UserlogEntry& entry, DbfRecord& record) {
    record.bytes[0] = ' ';  // not deleted
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        const FieldSpec& field = kFields[i];
        const FieldValue value = field.value(entry);
        const std::uint16_t position = kFieldPositions[i];
        switch (field.rendering) {
            case Rendering::kText: PutField(record, position, field.width, value.text); break;
            case Rendering::kNumber:
                PutField(record, position, field.width,
                         console::RightAlign(console::IntToText(value.number), field.width, ' '));
                break;
            case Rendering::kLogical: {
                const char flag = LogicalChar(value.flag);
                // The view points at the local `flag`, which has to live until PutField has copied
                // it.
                PutField(record, position, field.width, {&flag, 1});
                break;
            }
            case Rendering::kCharacter:
                PutField(record, position, field.width, {&value.character, 1});
                break;
        }
    }
}

}  // namespace quilmet::convert
