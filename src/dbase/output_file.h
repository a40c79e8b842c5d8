// The dBase output table USERLOG.DBF while it is being written.
#pragma once

#include <cstdint>

#include "console/file_io.h"

namespace quilmet::dbase {

// Size of the blank template and of the header copied from it.
inline constexpr std::uint64_t kTemplateSize = 4034;
inline constexpr std::uint64_t kHeaderSize = 4033;

struct OutputFile {
    console::File file;
    std::uint16_t templateSum = 0;
};

}  // namespace quilmet::dbase

namespace quilmet::dbase {

// On a way out after a failure: the output is closed and what was written of
// it is not kept.
void DiscardOutput(OutputFile& output);

}  // namespace quilmet::dbase
