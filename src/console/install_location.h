// Where the files shipped with the program (the blank template and the
// sample configuration) were installed: beside the program's own bin
// directory, so that one binary names the right place below /usr,
// /usr/local or any other prefix, whatever it was configured for.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "console/path_buffer.h"

namespace quilmet::console {

// A path as the system gives it, cut to nothing when it does not fit.
struct InstallPath {
    PathBuffer chars{};
    std::size_t length = 0;

    std::string_view View() const { return {chars.data(), length}; }
};

// PREFIX/share/quilmet for a program at PREFIX/bin/NAME; empty for any other
// path (a relative one, or a program run from where it was built).
InstallPath DataDirectoryOf(std::string_view programPath);

// The source tree of a program run from where it was built: the nearest of
// the program's directory and its parents, up to four levels, that holds
// data/UL_BLANK.DBF and examples/QUILMET.CFG; empty when none does. Found at
// run time, so that no binary carries the path it was built in.
InstallPath SourceTreeOf(std::string_view programPath);

// The running program's own absolute path, every link resolved; empty when
// the system does not tell it.
InstallPath RunningProgramPath();

}  // namespace quilmet::console
