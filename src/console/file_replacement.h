// Replacing a file whole: the new version is written beside it and takes
// its place only when complete.
//
// The platform side lives in file_replacement_<platform>.cpp; the path
// handling both share, in file_replacement.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console/file_io.h"

namespace quilmet::console {

// A new version of a file, written in the same directory and put in the old
// one's place only when it is complete, so that a failed run leaves the
// previous file as it was. Where the platform can, the new version has no
// name until the commit, so that not even a killed process leaves it behind;
// elsewhere it is written under a temporary name.
struct Replacement {
    std::array<char, 4096> target{};     // the file to replace, links followed
    std::array<char, 4096> temporary{};  // the new version's name before the commit
    bool unnamed = false;                // the new version has no name yet
    bool active = false;                 // a file of the temporary name exists
};

// Resolves `name` (case, symbolic links), checks that an existing target may
// be written (opened for writing, not truncated), then creates the new
// version, readable by its owner only or with the permission bits of the
// file it replaces, and opens `file` on it for writing.
IoResult BeginReplacement(File& file, std::string_view name, Replacement& replacement);
// Flushes the data to disk, gives the new version its temporary name if it
// has none, closes the file and renames it over the target: the target is
// replaced as the last step, or not at all.
IoResult CommitReplacement(File& file, Replacement& replacement);
// Closes the file and removes the temporary file; the target is untouched.
void AbandonReplacement(File& file, Replacement& replacement);

// The paths of a replacement, for the platform sides.
using ReplacementPath = std::array<char, 4096>;
// `path` into `into`, NUL-terminated; false when it does not fit.
bool CopyPath(ReplacementPath& into, std::string_view path);
// ".<name>.XXXXXX" beside `target` into `temporary`: the target's directory
// part, up to the last of `separators`, is kept. False when it does not fit.
bool TemporaryPattern(std::string_view target, std::string_view separators,
                      ReplacementPath& temporary);
// Spells the six X's that end `temporary` from `seed`, in digits and capital
// letters, which no file system folds into one another.
void SpellTemporaryName(ReplacementPath& temporary, std::uint64_t seed);

}  // namespace quilmet::console
