/*
 * Carries a new version of a file from preparation to its place over the old one, leaving the
 * system calls to the platform side. The Replacement passed from step to step holds both paths and
 * the flags that say what is still to be undone. Prepare comes first, then create, then the
 * caller's writes, then finish and place; CommitReplacement joins the last two. Until placement is
 * final, AbandonReplacement can undo it from those flags.
 */
#include "console/file_replacement.h"

#include <cstring>

#include "console/console.h"
#include "console/file_system_calls.h"

namespace quilmet::console {

namespace {

constexpr std::string_view kSuffix = ".XXXXXX";

}  // namespace

IoResult PrepareReplacement(std::string_view name, const ProtectedInputs& inputs,
                            Replacement& replacement) {
    replacement = Replacement{};
    if (!CopyPath(replacement.target, ResolveName(name))) return kIoPathNotFound;
    return ExamineTarget(replacement, inputs);
}

IoResult CreateReplacement(File& file, std::string_view name, Replacement& replacement) {
    FileHandle handle = kNoHandle;
    const IoResult result = CreateNewVersion(replacement, handle);
    // Attached even when the creation failed after opening a handle, so that AbandonReplacement
    // below has it to let go through `file`.
    if (handle != kNoHandle) AttachHandle(file, handle, name, true);
    if (result != kIoOk) AbandonReplacement(file, replacement);
    return result;
}

namespace {

// Makes the new name durable. The table is complete either way: a sync that
// fails, or that a stop leaves held, changes nothing of the outcome.
void SyncTargetDirectory(const Replacement& replacement) {
    const FileHandle handle = OpenTargetDirectory(replacement);
    if (handle == kNoHandle) return;
    File directory;
    AttachHandle(directory, handle, {}, false);
    if (SyncFile(directory) == kIoOk) {
        CloseFile(directory);
    } else {
        AbandonFile(directory);
    }
}

}  // namespace

IoResult FinishReplacement(File& file, Replacement& replacement) {
    if (!IsOpen(file)) return kIoNotOpen;
    // The sync is waited for as a held write is: a stop ends the wait.
    if (IoResult result = SyncFile(file)) return result;
    // Named while `file` is still open, since a version without a name is reached only through its
    // handle, and after the sync, so that no unsynced data gets the name.
    if (IoResult result = NameNewVersion(file, replacement)) return result;
    return CloseFile(file);
}

IoResult PlaceUndoably(Replacement& replacement) {
    if (AbortSignalled()) return kIoStopped;
    if (IoResult result = ExchangeNewVersionIntoPlace(replacement)) return result;
    SyncTargetDirectory(replacement);
    return kIoOk;
}

void KeepPlacement(Replacement& replacement) {
    // With the flags cleared below, a later AbandonReplacement neither puts the old version back
    // nor removes anything.
    if (replacement.keptOld) RemoveFileQuietly(replacement.temporary.data());
    replacement.placed = false;
    replacement.keptOld = false;
    replacement.active = false;
}

IoResult PlaceReplacement(Replacement& replacement) {
    // A stop requested at any moment before the rename (during the last
    // writes or the fsync) refuses the commit.
    if (AbortSignalled()) return kIoStopped;
    if (IoResult result = PutNewVersionInPlace(replacement)) return result;
    SyncTargetDirectory(replacement);
    return kIoOk;
}

IoResult CommitReplacement(File& file, Replacement& replacement) {
    if (IoResult result = FinishReplacement(file, replacement)) return result;
    return PlaceReplacement(replacement);
}

void AbandonReplacement(File& file, Replacement& replacement) {
    AbandonFile(file);
    // Must precede the removal below: until the old version is back, the temporary name may be its
    // only one.
    if (replacement.placed) PutOldVersionBack(replacement);
    replacement.placed = false;
    replacement.keptOld = false;
    if (replacement.active) RemoveFileQuietly(replacement.temporary.data());
    replacement.active = false;
}

bool CopyPath(PathBuffer& into, std::string_view path) {
    // A path of exactly the buffer's size is refused too, as the NUL needs a place.
    if (path.size() >= into.size()) return false;
    std::memcpy(into.data(), path.data(), path.size());
    into[path.size()] = '\0';
    return true;
}

bool TemporaryPattern(std::string_view target, std::string_view separators, PathBuffer& temporary) {
    const std::size_t slash = target.find_last_of(separators);
    const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
    // "dir/USER.BBS" (12 characters, base 4) becomes "dir/.USER.BBS.XXXXXX": 12 + 1 + 7 = 20
    // characters, and the NUL at index 20 needs a 21st.
    if (target.size() + 1 + kSuffix.size() >= temporary.size()) return false;
    char* out = temporary.data();
    std::memcpy(out, target.data(), base);
    out[base] = '.';
    std::memcpy(out + base + 1, target.data() + base, target.size() - base);
    std::memcpy(out + target.size() + 1, kSuffix.data(), kSuffix.size());
    out[target.size() + 1 + kSuffix.size()] = '\0';
    return true;
}

void SpellTemporaryName(PathBuffer& temporary, std::uint64_t seed) {
    constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    char* const end = temporary.data() + std::strlen(temporary.data());
    // Overwrites the last six characters whatever they are, so a name already spelled can be
    // spelled anew. The lowest base-36 digit comes first: seed 37 gives "110000".
    for (char* x = end - (kSuffix.size() - 1); x < end; ++x) {
        *x = kDigits[seed % kDigits.size()];
        seed /= kDigits.size();
    }
}

}  // namespace quilmet::console
