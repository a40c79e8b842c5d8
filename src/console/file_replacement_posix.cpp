// Replacing a file whole on POSIX systems: an unnamed file (Linux
// O_TMPFILE) beside the target, fsync, a temporary name, then rename. Where
// the file system has no unnamed files, a named temporary file instead.
//
// An unnamed file vanishes with the process however it ends (SIGKILL, the
// OOM killer, a power cut): no table of passwords is left behind. It gets a
// name only at the commit, for the moment between the link and the rename.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "console/file_replacement.h"
#include "console/file_system_calls.h"

namespace quilmet::console {

namespace {

constexpr int kMostLinks = 40;

// The entry at the end of the links, and what is there.
struct LinkEnd {
    bool exists = false;
    struct stat status {};
};

// Follows symbolic links from `path` (in place) to the entry they finally
// name, which need not exist; `end` tells what is there. This one
// resolution decides both what the guard compares and what the commit
// replaces. A look-up that fails (an I/O error, a timeout, no permission)
// leaves the target unknown, and the replacement is refused.
IoResult FollowLinks(PathBuffer& path, LinkEnd& end) {
    for (int hop = 0; hop < kMostLinks; ++hop) {
        if (::lstat(path.data(), &end.status) != 0) {
            end.exists = false;
            if (errno == ENOENT) return kIoOk;
            if (errno == ENOTDIR || errno == ENAMETOOLONG || errno == ELOOP) {
                return ResultFromSystemError(errno);
            }
            return kIoAccessDenied;
        }
        end.exists = true;
        if (!S_ISLNK(end.status.st_mode)) return kIoOk;
        PathBuffer link{};
        ssize_t length = ::readlink(path.data(), link.data(), link.size() - 1);
        if (length < 0) return kIoAccessDenied;
        if (length == 0) return kIoPathNotFound;
        std::string_view linkText(link.data(), static_cast<std::size_t>(length));
        std::string_view current(path.data());
        std::size_t slash = current.rfind('/');
        if (linkText.front() == '/' || slash == std::string_view::npos) {
            if (!CopyPath(path, linkText)) return kIoPathNotFound;
        } else {
            // A relative link is relative to the directory that holds it.
            PathBuffer joined{};
            std::size_t directory = slash + 1;
            if (directory + linkText.size() >= joined.size()) return kIoPathNotFound;
            std::memcpy(joined.data(), current.data(), directory);
            std::memcpy(joined.data() + directory, linkText.data(), linkText.size());
            path = joined;
        }
    }
    return kIoPathNotFound;
}

// The directory that holds `path`: its part up to the last slash, or ".".
PathBuffer DirectoryOf(std::string_view path) {
    PathBuffer directory{};
    std::size_t slash = path.rfind('/');
    CopyPath(directory,
             slash == std::string_view::npos ? std::string_view(".") : path.substr(0, slash + 1));
    return directory;
}

// Whether the directory parts of two paths ("." for none) are one
// directory; a look-up that fails counts as yes.
bool MayBeSameDirectory(std::string_view one, std::string_view other) {
    auto directory = [](std::string_view path) {
        return path.rfind('/') == std::string_view::npos ? DirectoryOf(".") : DirectoryOf(path);
    };
    struct stat there, here;
    if (::stat(directory(one).data(), &there) != 0 || ::stat(directory(other).data(), &here) != 0)
        return true;
    return there.st_dev == here.st_dev && there.st_ino == here.st_ino;
}

std::string_view BaseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether the target would take an input's place: it is an input's file,
// or an entry of an input's directory whose name the inputs' own look-up
// (any letter case) would take for that input. An input whose identity is
// unknown protects everything, unless it is known to be absent.
bool TakesInputsPlace(std::string_view target, const LinkEnd& end, const ProtectedInputs& inputs) {
    const FileIdentity identity{static_cast<std::uint64_t>(end.status.st_dev),
                                static_cast<std::uint64_t>(end.status.st_ino), end.exists};
    for (std::size_t i = 0; i < inputs.count; ++i) {
        if ((!inputs.identities[i].known && !inputs.absent[i]) ||
            SameIdentity(identity, inputs.identities[i]))
            return true;
    }
    for (std::size_t i = 0; i < inputs.count; ++i) {
        if (NamesMatchIgnoringCase(BaseName(target), BaseName(inputs.names[i])) &&
            MayBeSameDirectory(target, inputs.names[i]))
            return true;
    }
    return false;
}

// The errors by which a file system or kernel refuses unnamed files.
bool RefusesUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

// The path through which an open file can be given a name.
std::array<char, 32> DescriptorLink(int handle) {
    std::array<char, 32> link{};
    std::snprintf(link.data(), link.size(), "/proc/self/fd/%d", handle);
    return link;
}

// An unnamed file in the directory of `target`, or -1 (errno set). One that
// could not be given a name later (no /proc) is given up at once.
int OpenUnnamed(std::string_view target, mode_t mode) {
    int handle = ::open(DirectoryOf(target).data(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (handle >= 0 && ::access(DescriptorLink(handle).data(), F_OK) != 0) {
        ::close(handle);
        errno = EOPNOTSUPP;
        return -1;
    }
    return handle;
}

// Gives the unnamed file `handle` a free temporary name beside the target.
IoResult NameUnnamed(int handle, Replacement& replacement) {
    constexpr int kTries = 100;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t seed = static_cast<std::uint64_t>(now.tv_nsec) ^
                         (static_cast<std::uint64_t>(::getpid()) << 32) ^
                         static_cast<std::uint64_t>(now.tv_sec);
    for (int attempt = 0; attempt < kTries; ++attempt) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        SpellTemporaryName(replacement.temporary, seed >> 16);
        if (::linkat(AT_FDCWD, DescriptorLink(handle).data(), AT_FDCWD,
                     replacement.temporary.data(), AT_SYMLINK_FOLLOW) == 0) {
            replacement.active = true;
            return kIoOk;
        }
        if (errno != EEXIST) return ResultFromSystemError(errno);
    }
    return ResultFromSystemError(EEXIST);
}

// Renames the new version to the target where no file was found: a file
// there now (one that appeared, or one that a failed look-up hid) is not
// replaced but refused. Where the file system cannot rename without
// replacing, a link and an unlink; where it has no links either, a rename
// once a second look finds the name still free.
IoResult PlaceWithoutReplacing(const char* temporary, const char* target) {
    auto refused = [](int error) {
        return error == EEXIST ? kIoAccessDenied : ResultFromSystemError(error);
    };
    if (::renameat2(AT_FDCWD, temporary, AT_FDCWD, target, RENAME_NOREPLACE) == 0) return kIoOk;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return refused(errno);
    if (::linkat(AT_FDCWD, temporary, AT_FDCWD, target, 0) == 0) {
        ::unlink(temporary);
        return kIoOk;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return refused(errno);
    struct stat entry;
    if (::lstat(target, &entry) == 0 || errno != ENOENT) return kIoAccessDenied;
    return ::rename(temporary, target) == 0 ? kIoOk : ResultFromSystemError(errno);
}

}  // namespace

IoResult ExamineTarget(Replacement& replacement, const ProtectedInputs& inputs) {
    LinkEnd end;
    if (IoResult result = FollowLinks(replacement.target, end)) return result;
    const std::string_view target(replacement.target.data());
    if (TakesInputsPlace(target, end, inputs)) return kIoAccessDenied;

    replacement.mode = S_IRUSR | S_IWUSR;
    if (end.exists) {
        // Only a plain file is replaced; anything else (a directory, a
        // device) could not be written as a table anyway. A file without
        // its owner's write bit is read-only, as the DOS attribute is, for
        // root too, who could open it for writing all the same.
        if (!S_ISREG(end.status.st_mode) || (end.status.st_mode & S_IWUSR) == 0) {
            return kIoAccessDenied;
        }
        int probe = ::open(target.data(), O_WRONLY | O_CLOEXEC);
        if (probe < 0) return ResultFromSystemError(errno);
        ::close(probe);
        replacement.replacesFile = true;
        // The permission bits only: set-id and sticky bits mean nothing on a
        // table, and on a file now owned by someone else they would be a hazard.
        replacement.mode = end.status.st_mode & 0777;
        // Only root can give a file away; then the table stays its owner's,
        // so that the owner's own later runs may still replace it.
        replacement.carryOwner = ::geteuid() == 0;
        replacement.owner = end.status.st_uid;
        replacement.group = end.status.st_gid;
        replacement.links = end.status.st_nlink;
    }

    // The directory must take a new file: the same answers the creation
    // would give, asked without creating anything.
    const PathBuffer directory = DirectoryOf(target);
    if (::access(directory.data(), W_OK) != 0) return ResultFromSystemError(errno);
    struct statvfs volume;
    if (::statvfs(directory.data(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0) {
        return kIoAccessDenied;
    }
    return kIoOk;
}

IoResult RoomForReplacement(const Replacement& replacement, std::uint64_t bytes) {
    struct statvfs volume;
    if (::statvfs(DirectoryOf(replacement.target.data()).data(), &volume) != 0) return kIoOk;
    // Root may use the blocks kept back for it.
    const std::uint64_t blocks = ::geteuid() == 0 ? volume.f_bfree : volume.f_bavail;
    const std::uint64_t free = blocks * static_cast<std::uint64_t>(volume.f_frsize);
    return free < bytes ? kIoDiskFull : kIoOk;
}

IoResult CreateNewVersion(Replacement& replacement, FileHandle& handle) {
    const std::string_view target(replacement.target.data());
    if (!TemporaryPattern(target, "/", replacement.temporary)) return kIoPathNotFound;
    int descriptor = OpenUnnamed(target, S_IRUSR | S_IWUSR);
    if (descriptor >= 0) {
        replacement.unnamed = true;
    } else {
        if (!RefusesUnnamedFiles(errno)) return ResultFromSystemError(errno);
        descriptor = ::mkostemp(replacement.temporary.data(), O_CLOEXEC);
        if (descriptor < 0) return ResultFromSystemError(errno);
        replacement.active = true;
    }
    handle = static_cast<FileHandle>(descriptor);
    if ((replacement.carryOwner && ::fchown(descriptor, static_cast<uid_t>(replacement.owner),
                                            static_cast<gid_t>(replacement.group)) != 0) ||
        ::fchmod(descriptor, static_cast<mode_t>(replacement.mode)) != 0) {
        return ResultFromSystemError(errno);
    }
    return kIoOk;
}

IoResult NameNewVersion(File& file, Replacement& replacement) {
    if (!replacement.unnamed) return kIoOk;
    return NameUnnamed(static_cast<int>(file.handle), replacement);
}

IoResult PutNewVersionInPlace(Replacement& replacement) {
    if (!replacement.replacesFile) {
        if (IoResult result =
                PlaceWithoutReplacing(replacement.temporary.data(), replacement.target.data())) {
            return result;
        }
    } else if (::rename(replacement.temporary.data(), replacement.target.data()) != 0) {
        return ResultFromSystemError(errno);
    }
    replacement.active = false;
    return kIoOk;
}

IoResult ExchangeNewVersionIntoPlace(Replacement& replacement) {
    const char* temporary = replacement.temporary.data();
    const char* target = replacement.target.data();
    if (!replacement.replacesFile) {
        // Nothing to keep: taking it back is removing the new name.
        if (IoResult result = PlaceWithoutReplacing(temporary, target)) return result;
        replacement.active = false;
        replacement.placed = true;
    } else if (::renameat2(AT_FDCWD, temporary, AT_FDCWD, target, RENAME_EXCHANGE) == 0) {
        replacement.placed = true;
        replacement.keptOld = true;  // the temporary name, still active, holds it
    } else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
        if (::rename(temporary, target) != 0) return ResultFromSystemError(errno);
        replacement.active = false;
    } else {
        return ResultFromSystemError(errno);
    }
    return kIoOk;
}

// On the way out: no sync, which a held disk could keep from returning.
void PutOldVersionBack(Replacement& replacement) {
    if (replacement.keptOld) {
        // The new version goes back to the temporary name, which the
        // abandonment removes.
        ::renameat2(AT_FDCWD, replacement.temporary.data(), AT_FDCWD, replacement.target.data(),
                    RENAME_EXCHANGE);
    } else {
        ::unlink(replacement.target.data());
    }
}

FileHandle OpenTargetDirectory(const Replacement& replacement) {
    const int handle =
        ::open(DirectoryOf(replacement.target.data()).data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return handle >= 0 ? static_cast<FileHandle>(handle) : kNoHandle;
}

void RemoveFileQuietly(const char* path) { ::unlink(path); }

}  // namespace quilmet::console
