// Laying out and appending one dBase record.
#pragma once

#include <cstdint>
#include <string_view>

#include "convert/dbf_record.h"
#include "convert/userlog_entry.h"

namespace quilmet::run {
struct Run;
}

namespace quilmet::convert {

// "T" for a true flag, "F" for a false one.
constexpr char LogicalChar(bool flag) { return flag ? 'T' : 'F'; }

// Writes the first `width` characters of text (cut to 64, blank-filled) at
// `position`; bytes are copied as they are, NUL and bytes above 127 included.
void PutField(DbfRecord& record, std::uint16_t position, std::uint16_t width,
              std::string_view text);
// Fills the whole 838-byte image from the entry: the deletion flag, then
// every field of the layout table.
void LayOutRecord(const UserlogEntry& entry, DbfRecord& record);
// Writes the image at the output's current end.
void AppendRecord(run::Run& run);

// Polls the abort key, appends the record of the current user, counts it
// and shows the count.
void WriteUserlogRecord(run::Run& run);

}  // namespace quilmet::convert
