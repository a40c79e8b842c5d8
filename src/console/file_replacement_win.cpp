// Replacing a file whole on Windows: a temporary file beside the target,
// doomed by the system until the commit so that a killed run leaves
// nothing; FlushFileBuffers, then ReplaceFileW, which gives the new file the
// old one's rights and attributes, or a plain move when there is no old one.
#include <windows.h>

#include <cstring>

#include "console/file_replacement.h"
#include "console/file_system_calls.h"
#include "console/wide_name_win.h"

namespace quilmet::console {

namespace {

using Path = WideName<4095>;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A dBase reader or a virus scanner may hold the table, or the new file, a
// moment longer: the commit tries again this often before it gives up.
constexpr int kCommitAttempts = 10;
constexpr DWORD kCommitPauseMs = 200;
// Names tried for the temporary file before giving up.
constexpr int kNameAttempts = 100;

IoResult LastError() { return ResultFromSystemError(static_cast<long>(GetLastError())); }

// Full paths of the commit: Wine's ReplaceFileW fails on a relative name
// (ERROR_DIRECTORY), Windows takes either.
using FullPath = std::array<wchar_t, 4096>;
FullPath fullTarget{};
FullPath fullTemporary{};

bool MakeFull(const PathBuffer& path, FullPath& full) {
    DWORD length = GetFullPathNameW(Path(path.data()).c_str(), static_cast<DWORD>(full.size()),
                                    full.data(), nullptr);
    return length > 0 && length < full.size();
}

// Security attributes that give the file to this process's user alone,
// with nothing inherited from the folder: the table holds password bytes.
struct OwnerOnly {
    alignas(8) std::array<std::uint8_t, 256> user{};
    alignas(8) std::array<std::uint8_t, 256> acl{};
    SECURITY_DESCRIPTOR descriptor;
    SECURITY_ATTRIBUTES attributes;
};

IoResult MakeOwnerOnly(OwnerOnly& owner) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return LastError();
    DWORD length = 0;
    BOOL known = GetTokenInformation(token, TokenUser, owner.user.data(),
                                     static_cast<DWORD>(owner.user.size()), &length);
    DWORD error = GetLastError();
    CloseHandle(token);
    if (!known) return ResultFromSystemError(static_cast<long>(error));
    PSID user = reinterpret_cast<TOKEN_USER*>(owner.user.data())->User.Sid;
    auto* acl = reinterpret_cast<ACL*>(owner.acl.data());
    if (!InitializeAcl(acl, static_cast<DWORD>(owner.acl.size()), ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, user) ||
        !InitializeSecurityDescriptor(&owner.descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&owner.descriptor, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&owner.descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        return LastError();
    }
    owner.attributes.nLength = sizeof owner.attributes;
    owner.attributes.lpSecurityDescriptor = &owner.descriptor;
    owner.attributes.bInheritHandle = FALSE;
    return kIoOk;
}

OwnerOnly ownerOnly;

std::uint64_t NameSeed() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<std::uint64_t>(counter.QuadPart) * 0x9E3779B97F4A7C15ull ^
           GetCurrentProcessId();
}

// Dooms or spares the open temporary file: while doomed, the system removes
// it when its last handle closes, however the process ends.
bool MarkForDeletion(HANDLE handle, bool doomed) {
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = doomed ? TRUE : FALSE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// The errors of a file that another program holds for a moment.
bool HeldByAnother(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_ACCESS_DENIED || error == ERROR_UNABLE_TO_REMOVE_REPLACED ||
           error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_FILE_NOT_FOUND;
}

// One try at putting the new file in place: 0, or the system's error.
// Where the preparation found no table, none is replaced: one that is
// there now is refused.
DWORD TryCommit(bool replacesFile) {
    if (!replacesFile || GetFileAttributesW(fullTarget.data()) == INVALID_FILE_ATTRIBUTES) {
        return MoveFileExW(fullTemporary.data(), fullTarget.data(),
                           (replacesFile ? MOVEFILE_REPLACE_EXISTING : 0) | MOVEFILE_WRITE_THROUGH)
                   ? ERROR_SUCCESS
                   : GetLastError();
    }
    // First opened as ReplaceFileW opens it, to learn whether another
    // program holds it: under Wine each failed ReplaceFileW leaves a file
    // of its own behind.
    HANDLE probe = CreateFileW(fullTarget.data(), GENERIC_READ | DELETE | SYNCHRONIZE, kShareAll,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return GetLastError();
    CloseHandle(probe);
    return ReplaceFileW(fullTarget.data(), fullTemporary.data(), nullptr,
                        REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
               ? ERROR_SUCCESS
               : GetLastError();
}

// Whether the target is one of the inputs' files, by volume and file index
// (links and short names lead there too); an identity that cannot be
// established counts as yes.
bool TakesInputsPlace(const Path& target, const ProtectedInputs& inputs) {
    if (inputs.count == 0) return false;
    HANDLE handle = CreateFileW(target.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    FileIdentity identity;
    if (handle != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info;
        const bool known = GetFileInformationByHandle(handle, &info) != 0;
        CloseHandle(handle);
        if (!known) return true;
        identity = {info.dwVolumeSerialNumber,
                    (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                    true};
    } else if (const DWORD error = GetLastError();
               error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        return true;
    }
    for (std::size_t i = 0; i < inputs.count; ++i) {
        if ((!inputs.identities[i].known && !inputs.absent[i]) ||
            SameIdentity(identity, inputs.identities[i]))
            return true;
    }
    // An input known to be absent (a file that the run writes beside the
    // table, not there yet) by its name: the same full path in any case.
    FullPath full{};
    if (GetFullPathNameW(target.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr) ==
        0)
        return true;
    for (std::size_t i = 0; i < inputs.count; ++i) {
        if (!inputs.absent[i]) continue;
        FullPath input{};
        const DWORD length = GetFullPathNameW(
            Path(inputs.names[i]).c_str(), static_cast<DWORD>(input.size()), input.data(), nullptr);
        if (length == 0 || length >= input.size() ||
            CompareStringOrdinal(full.data(), -1, input.data(), -1, TRUE) == CSTR_EQUAL)
            return true;
    }
    return false;
}

}  // namespace

IoResult ExamineTarget(Replacement& replacement, const ProtectedInputs& inputs) {
    // An existing target must be a file this user may replace: opened for
    // writing (not truncated) and closed again. One that another program
    // holds now (a dBase reader) may be let go by the end: the commit waits
    // for it, and only a read-only one is refused at once.
    const Path target(replacement.target.data());
    HANDLE probe = CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        replacement.replacesFile = true;
    } else if (DWORD error = GetLastError();
               error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        replacement.replacesFile = true;
        const DWORD attributes = GetFileAttributesW(target.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
        if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))
            return kIoAccessDenied;
    } else if (error != ERROR_FILE_NOT_FOUND) {
        return ResultFromSystemError(static_cast<long>(error));
    }
    if (TakesInputsPlace(target, inputs)) return kIoAccessDenied;
    return kIoOk;
}

IoResult RoomForReplacement(const Replacement&, std::uint64_t bytes) {
    // The target carries no directory part: it lies in the current directory.
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(nullptr, &available, nullptr, nullptr)) return kIoOk;
    return available.QuadPart < bytes ? kIoDiskFull : kIoOk;
}

IoResult CreateNewVersion(Replacement& replacement, FileHandle& newHandle) {
    // Readable by its owner only while it is written; ReplaceFileW then
    // gives it the rights of the table it replaces.
    if (IoResult result = MakeOwnerOnly(ownerOnly)) return result;

    HANDLE handle = INVALID_HANDLE_VALUE;
    if (!TemporaryPattern(replacement.target.data(), "/\\:", replacement.temporary)) {
        return kIoPathNotFound;
    }
    std::uint64_t seed = NameSeed();
    for (int attempt = 0; attempt < kNameAttempts && handle == INVALID_HANDLE_VALUE; ++attempt) {
        SpellTemporaryName(replacement.temporary,
                           seed + static_cast<std::uint64_t>(attempt) * 7919);
        handle = CreateFileW(Path(replacement.temporary.data()).c_str(),
                             GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                             &ownerOnly.attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            return LastError();
        }
    }
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    replacement.active = true;
    newHandle = reinterpret_cast<FileHandle>(handle);
    return MarkForDeletion(handle, true) ? kIoOk : LastError();
}

IoResult NameNewVersion(File& file, Replacement&) {
    return MarkForDeletion(reinterpret_cast<HANDLE>(file.handle), false) ? kIoOk : LastError();
}

// A moved file's new name is on the disk with the move itself.
FileHandle OpenTargetDirectory(const Replacement&) { return kNoHandle; }

IoResult PutNewVersionInPlace(Replacement& replacement) {
    if (!MakeFull(replacement.target, fullTarget) ||
        !MakeFull(replacement.temporary, fullTemporary)) {
        return LastError();
    }
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kCommitAttempts; ++attempt) {
        if (attempt > 0) Sleep(kCommitPauseMs);
        error = TryCommit(replacement.replacesFile);
        if (error == ERROR_SUCCESS) {
            replacement.active = false;
            return kIoOk;
        }
        if (!HeldByAnother(error)) break;
    }
    // A table that appeared where none was found is not replaced.
    if (!replacement.replacesFile &&
        (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
        return kIoAccessDenied;
    }
    return ResultFromSystemError(static_cast<long>(error));
}

// The system has no exchange of two names: the new version replaces the
// old one for good, and only a new name can be taken back.
IoResult ExchangeNewVersionIntoPlace(Replacement& replacement) {
    if (IoResult result = PutNewVersionInPlace(replacement)) return result;
    replacement.placed = !replacement.replacesFile;
    return kIoOk;
}

void PutOldVersionBack(Replacement& replacement) {
    if (!replacement.keptOld) DeleteFileW(Path(replacement.target.data()).c_str());
}

// The doomed file goes with its last handle; after a failed commit it is an
// ordinary file again and goes by name.
void RemoveFileQuietly(const char* path) { DeleteFileW(Path(path).c_str()); }

}  // namespace quilmet::console
