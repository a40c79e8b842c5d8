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

// Follows symbolic links from `path` (in place) to the entry they finally
// name, which need not exist. Returns 0 or a result code.
IoResult FollowLinks(std::array<char, 4096>& path) {
    for (int hop = 0; hop < kMostLinks; ++hop) {
        struct stat entry;
        if (::lstat(path.data(), &entry) != 0) {
            return errno == ENOENT ? kIoOk : ResultFromSystemError(errno);
        }
        if (!S_ISLNK(entry.st_mode)) return kIoOk;
        std::array<char, 4096> link{};
        ssize_t length = ::readlink(path.data(), link.data(), link.size() - 1);
        if (length < 0) return ResultFromSystemError(errno);
        if (length == 0) return kIoPathNotFound;
        std::string_view linkText(link.data(), static_cast<std::size_t>(length));
        std::string_view current(path.data());
        std::size_t slash = current.rfind('/');
        if (linkText.front() == '/' || slash == std::string_view::npos) {
            if (!CopyPath(path, linkText)) return kIoPathNotFound;
        } else {
            // A relative link is relative to the directory that holds it.
            std::array<char, 4096> joined{};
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
std::array<char, 4096> DirectoryOf(std::string_view path) {
    std::array<char, 4096> directory{};
    std::size_t slash = path.rfind('/');
    CopyPath(directory, slash == std::string_view::npos ? std::string_view(".")
                                                        : path.substr(0, slash + 1));
    return directory;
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

}  // namespace

IoResult CreateNewVersion(Replacement& replacement, FileHandle& handle) {
    if (IoResult result = FollowLinks(replacement.target)) return result;

    mode_t mode = S_IRUSR | S_IWUSR;
    bool carryOwner = false;
    struct stat existing;
    if (::lstat(replacement.target.data(), &existing) == 0) {
        // Only a plain file is replaced; anything else (a directory, a
        // device) could not be written as a table anyway.
        if (!S_ISREG(existing.st_mode)) return kIoAccessDenied;
        int probe = ::open(replacement.target.data(), O_WRONLY | O_CLOEXEC);
        if (probe < 0) return ResultFromSystemError(errno);
        ::close(probe);
        // The permission bits only: set-id and sticky bits mean nothing on a
        // table, and on a file now owned by someone else they would be a hazard.
        mode = existing.st_mode & 0777;
        // Only root can give a file away; then the table stays its owner's,
        // so that the owner's own later runs may still replace it.
        carryOwner = ::geteuid() == 0;
    }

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
    if ((carryOwner && ::fchown(descriptor, existing.st_uid, existing.st_gid) != 0) ||
        ::fchmod(descriptor, mode) != 0) {
        return ResultFromSystemError(errno);
    }
    return kIoOk;
}

IoResult SecureNewVersion(File& file, Replacement& replacement) {
    if (::fsync(static_cast<int>(file.handle)) != 0) return ResultFromSystemError(errno);
    if (!replacement.unnamed) return kIoOk;
    return NameUnnamed(static_cast<int>(file.handle), replacement);
}

IoResult PutNewVersionInPlace(Replacement& replacement) {
    if (::rename(replacement.temporary.data(), replacement.target.data()) != 0) {
        return ResultFromSystemError(errno);
    }
    replacement.active = false;
    // Make the new name itself durable; the table is complete either way.
    int handle = ::open(DirectoryOf(replacement.target.data()).data(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
    return kIoOk;
}

void RemoveFileQuietly(const char* path) { ::unlink(path); }

}  // namespace quilmet::console
