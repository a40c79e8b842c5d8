// Replacing a file whole: the new version is written beside it and takes
// its place only when complete.
//
// The platform side lives in file_replacement_<platform>.cpp; the flow and
// the path handling both share, in file_replacement.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/file_io.h"
#include "console/path_buffer.h"

namespace quilmet::console {

// A new version of a file, written in the same directory and put in the old
// one's place only when it is complete, so that a failed run leaves the
// previous file as it was. Where the platform can, the new version has no
// name until the commit, so that not even a killed process leaves it behind;
// elsewhere it is written under a temporary name.
struct Replacement {
    PathBuffer target{};     // the file to replace, links followed
    PathBuffer temporary{};  // the new version's name before the commit
    bool unnamed = false;    // the new version has no name yet
    bool active = false;     // a file of the temporary name exists
    // What the preparation found at the target.
    bool replacesFile = false;  // a file is there (else the commit must not replace one)
    std::uint32_t mode = 0;     // its permission bits, given to the new version
    bool carryOwner = false;    // its owner and group are given too
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint64_t links = 0;  // its names; the other names keep the old version
    // One of a group placed together (PlaceUndoably): the new version is in
    // place and can still be taken back; the old one, if kept, is under the
    // temporary name.
    bool placed = false;
    bool keptOld = false;
};

// The files a new version must never take the place of: the run's inputs,
// known by the identity of the handles the run opened them by, and by their
// names, which stand for any letter case in their directory (the current
// one for a plain name). An input that may be absent (a database's -wal,
// -shm and rollback journal) and is, is known by its name alone. The files
// the run writes beside the table count as its inputs too.
struct ProtectedInputs {
    static constexpr std::size_t kMost = 9;
    std::array<FileIdentity, kMost> identities{};
    std::array<std::string_view, kMost> names{};
    std::array<bool, kMost> absent{};
    std::size_t count = 0;
};

// Everything short of creating the new version: resolves `name` (case,
// symbolic links), refuses a target that is, or by its name would be taken
// for, one of `inputs` (also when an input's identity is unknown), refuses
// an existing target that is no plain file, is read-only (its owner's write
// bit clear, for every user) or cannot be opened for writing (not
// truncated), and a directory that cannot take the new version (no write
// access, a read-only mount). Writes nothing.
IoResult PrepareReplacement(std::string_view name, const ProtectedInputs& inputs,
                            Replacement& replacement);
// Whether the target's file system has room for a new version of `bytes`
// bytes; kIoDiskFull when it has not, kIoOk too when it cannot tell.
IoResult RoomForReplacement(const Replacement& replacement, std::uint64_t bytes);
// Creates the new version found ready by PrepareReplacement, readable by
// its owner only or with the permission bits of the file it replaces, and
// opens `file` on it for writing.
IoResult CreateReplacement(File& file, std::string_view name, Replacement& replacement);

// Both steps, where no input needs protecting.
inline IoResult BeginReplacement(File& file, std::string_view name, Replacement& replacement) {
    if (IoResult result = PrepareReplacement(name, ProtectedInputs{}, replacement)) return result;
    return CreateReplacement(file, name, replacement);
}
// Flushes the data to disk (SyncFile, whose wait a stop ends), gives the
// new version its temporary name if it has none, closes the file and
// renames it over the target: the target is replaced as the last step, or
// not at all; not at all once a stop was requested (AbortSignalled), which
// is kIoStopped. Where the preparation found no file at the target,
// none is replaced: a file that is there by then (or was there unseen) is
// refused as access denied. The directory's sync after the rename is
// waited for the same way; the target is replaced by then, whatever it
// answers.
IoResult CommitReplacement(File& file, Replacement& replacement);
// Closes the file and removes the temporary file; the target is untouched,
// or, after PlaceUndoably, as it was before.
void AbandonReplacement(File& file, Replacement& replacement);

// Several new versions that take their places together, so that a failure
// leaves every target as it was: each finished (FinishReplacement), then
// placed one after the other (PlaceUndoably, the last one PlaceReplacement
// or PlaceUndoably), and only once all are in place are the old versions
// let go (KeepPlacement); a failure before that puts every placed target
// back (AbandonReplacement).
// The commit up to the rename: data to disk, a temporary name, closed.
IoResult FinishReplacement(File& file, Replacement& replacement);
// The rest of the commit, for a finished new version: in the target's
// place for good, as CommitReplacement puts it.
IoResult PlaceReplacement(Replacement& replacement);
// The finished new version in the target's place, made durable, the old
// version kept under the temporary name: where the file system cannot
// exchange two names, it is replaced for good. Refused once a stop was
// requested, as the commit is.
IoResult PlaceUndoably(Replacement& replacement);
// The old version, kept by PlaceUndoably, removed.
void KeepPlacement(Replacement& replacement);

// The paths of a replacement, for the platform sides.
// `path` into `into`, NUL-terminated; false when it does not fit.
bool CopyPath(PathBuffer& into, std::string_view path);
// ".<name>.XXXXXX" beside `target` into `temporary`: the target's directory
// part, up to the last of `separators`, is kept. False when it does not fit.
bool TemporaryPattern(std::string_view target, std::string_view separators, PathBuffer& temporary);
// Spells the six X's that end `temporary` from `seed`, in digits and capital
// letters, which no file system folds into one another.
void SpellTemporaryName(PathBuffer& temporary, std::uint64_t seed);

}  // namespace quilmet::console
