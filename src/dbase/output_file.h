// The dBase output table USERLOG.DBF while it is being written.
//
// The new table is written under a temporary name beside USERLOG.DBF and
// takes its place only at the normal end; every other way out removes it,
// so the previous table survives a failed run.
#pragma once

#include <cstdint>

#include "console/file_io.h"

namespace quilmet::dbase {

// Size of the blank template and of the header copied from it.
inline constexpr std::uint64_t kTemplateSize = 4034;
inline constexpr std::uint64_t kHeaderSize = 4033;
// Where the header keeps the record count (unsigned 32-bit, little-endian).
inline constexpr std::uint64_t kRecordCountOffset = 4;

struct OutputFile {
    console::File file;
    console::Replacement replacement;
    std::uint16_t templateSum = 0;
};

// On a way out after a failure: the output is closed and what was written of
// it is not kept.
void DiscardOutput(OutputFile& output);

}  // namespace quilmet::dbase
