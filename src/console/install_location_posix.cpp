// The running program's path on Linux: the link /proc/self/exe.
#include <unistd.h>

#include "console/install_location.h"

namespace quilmet::console {

InstallPath RunningProgramPath() {
    InstallPath program;
    const ssize_t got = ::readlink("/proc/self/exe", program.chars.data(), program.chars.size());
    // A path that fills the whole buffer may have been cut.
    if (got > 0 && static_cast<std::size_t>(got) < program.chars.size()) {
        program.length = static_cast<std::size_t>(got);
    }
    return program;
}

}  // namespace quilmet::console
