// Replacing a file whole: the new version is written beside it and takes
// its place only when complete.
//
// The platform side lives in file_replacement_<platform>.cpp.
#pragma once

#include <array>
#include <string_view>

#include "console/file_io.h"

namespace quilmet::console {

// A new version of a file, written under a temporary name in the same
// directory and put in the old one's place only when it is complete, so that
// a failed run leaves the previous file as it was.
struct Replacement {
    std::array<char, 4096> target{};     // the file to replace, links followed
    std::array<char, 4096> temporary{};  // where the new version is written
    bool active = false;                 // a temporary file exists
};

// Resolves `name` (case, symbolic links), checks that an existing target may
// be written (opened for writing, not truncated), then creates the temporary
// file exclusively, readable by its owner only or with the permission bits
// of the file it replaces, and opens `file` on it for writing.
IoResult BeginReplacement(File& file, std::string_view name, Replacement& replacement);
// Flushes the data to disk, closes the file and renames it over the target.
IoResult CommitReplacement(File& file, Replacement& replacement);
// Closes the file and removes the temporary file; the target is untouched.
void AbandonReplacement(File& file, Replacement& replacement);

}  // namespace quilmet::console
