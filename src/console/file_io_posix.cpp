// The file calls of POSIX systems under the buffered file, and the name
// and file queries.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "console/console.h"
#include "console/file_io.h"
#include "console/file_system_calls.h"

namespace quilmet::console {

namespace {

// A call interrupted by a signal is made again, unless the signal asked the
// run to stop: then it is given up (GivenUp).
bool CallAgain() { return errno == EINTR && !AbortSignalled(); }

// A NUL-terminated copy of a path for the system calls.
struct CPath {
    std::array<char, FilePath::Capacity() + 1> chars{};
    explicit CPath(std::string_view path) {
        std::size_t length =
            path.size() < FilePath::Capacity() ? path.size() : FilePath::Capacity();
        std::memcpy(chars.data(), path.data(), length);
        chars[length] = '\0';
    }
    const char* c_str() const { return chars.data(); }
};

int Descriptor(FileHandle handle) { return static_cast<int>(handle); }

// Whether an open file of `mode` may be read as `access` asks.
bool ReadableAs(mode_t mode, FileAccess access) {
    switch (access) {
        case FileAccess::kReadFile: return S_ISREG(mode);
        // A text read from a pipe is fine; a directory or a device is no text.
        case FileAccess::kReadOnly: return S_ISREG(mode) || S_ISFIFO(mode);
        case FileAccess::kReadWrite: break;
    }
    return true;
}

// Opens `path` for `access`; -1 with errno set, or with EACCES for a file
// that `access` does not read (ReadableAs). A FIFO is opened without
// waiting for a writer, so that a kReadFile can refuse it.
int OpenDescriptor(const char* path, FileAccess access) {
    int flags = O_CLOEXEC;
    switch (access) {
        case FileAccess::kReadOnly: flags |= O_RDONLY; break;
        case FileAccess::kReadFile: flags |= O_RDONLY | O_NONBLOCK; break;
        case FileAccess::kReadWrite: flags |= O_RDWR; break;
    }
    int handle;
    do {
        handle = ::open(path, flags);
    } while (handle < 0 && CallAgain());
    if (handle < 0 || access == FileAccess::kReadWrite) return handle;
    struct stat status;
    int error = 0;
    if (::fstat(handle, &status) != 0) {
        error = errno;
    } else if (!ReadableAs(status.st_mode, access)) {
        error = EACCES;  // a directory, a device (a FIFO, for a data file)
    } else if (access == FileAccess::kReadFile && ::fcntl(handle, F_SETFL, O_RDONLY) != 0) {
        error = errno;
    } else {
        return handle;
    }
    ::close(handle);
    errno = error;
    return -1;
}

}  // namespace

IoResult ResultFromSystemError(long error) {
    switch (error) {
        case 0: return kIoGeneralFailure;
        case ENOENT: return kIoFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return kIoPathNotFound;
        case EMFILE:
        case ENFILE: return kIoTooManyOpen;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY: return kIoAccessDenied;
        case EBADF: return kIoBadHandle;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return kIoDiskFull;
        case EBUSY: return kIoSharingViolation;
        case EAGAIN: return kIoLockViolation;
        case EEXIST: return kIoFileExists;
        default: return kIoGeneralFailure;
    }
}

FilePath SmallestCaseVariant(std::string_view name) {
    FilePath found{name};
    if (name.find('/') != std::string_view::npos) return found;
    DIR* directory = ::opendir(".");
    if (directory == nullptr) return found;
    bool any = false;
    while (struct dirent* item = ::readdir(directory)) {
        std::string_view candidate(item->d_name);
        if (!NamesMatchIgnoringCase(candidate, name)) continue;
        if (!any || candidate < found.View()) found = FilePath{candidate};
        any = true;
    }
    ::closedir(directory);
    return found;
}

FilePath ResolveName(std::string_view name) {
    struct stat entry;
    if (name.find('/') != std::string_view::npos || ::lstat(CPath(name).c_str(), &entry) == 0) {
        return FilePath{name};
    }
    return SmallestCaseVariant(name);
}

namespace {

// The result of a call that failed with `error`: one interrupted and not
// made again for a stop is that stop.
IoResult GivenUp(int error) {
    return error == EINTR && AbortSignalled() ? kIoStopped : ResultFromSystemError(error);
}

}  // namespace

IoResult SystemOpen(std::string_view path, FileAccess access, FileHandle& handle) {
    const int descriptor = OpenDescriptor(CPath(path).c_str(), access);
    if (descriptor < 0) return GivenUp(errno);
    handle = static_cast<FileHandle>(descriptor);
    return kIoOk;
}

IoResult SystemRead(FileHandle handle, void* into, std::size_t count, std::size_t& got) {
    ssize_t read;
    do {
        read = ::read(Descriptor(handle), into, count);
    } while (read < 0 && CallAgain());
    got = read > 0 ? static_cast<std::size_t>(read) : 0;
    return read < 0 ? GivenUp(errno) : kIoOk;
}

IoResult SystemWrite(FileHandle handle, const void* from, std::size_t count, std::size_t& written) {
    ssize_t stored;
    do {
        stored = ::write(Descriptor(handle), from, count);
    } while (stored < 0 && CallAgain());
    written = stored > 0 ? static_cast<std::size_t>(stored) : 0;
    return stored < 0 ? GivenUp(errno) : kIoOk;
}

IoResult SystemSeek(FileHandle handle, std::uint64_t position) {
    if (::lseek(Descriptor(handle), static_cast<off_t>(position), SEEK_SET) < 0) {
        return ResultFromSystemError(errno);
    }
    return kIoOk;
}

IoResult SystemSize(FileHandle handle, std::uint64_t& size) {
    struct stat status;
    if (::fstat(Descriptor(handle), &status) != 0) return ResultFromSystemError(errno);
    size = static_cast<std::uint64_t>(status.st_size);
    return kIoOk;
}

IoResult SystemClose(FileHandle handle) {
    // The descriptor is gone after an interrupted close too: no failure.
    if (::close(Descriptor(handle)) != 0 && errno != EINTR) return ResultFromSystemError(errno);
    return kIoOk;
}

IoResult SystemSync(FileHandle handle) {
    return ::fsync(Descriptor(handle)) == 0 ? kIoOk : ResultFromSystemError(errno);
}

void SystemStartWriteBack(FileHandle handle, std::uint64_t from, std::uint64_t to) {
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(Descriptor(handle), static_cast<off_t>(from), static_cast<off_t>(to - from),
                      SYNC_FILE_RANGE_WRITE);
#else
    // Elsewhere the data waits for the fsync.
    (void)handle, (void)from, (void)to;
#endif
}

bool SystemStartHelperThread(std::thread& thread, void (*body)(void*), void* argument) {
    // A new thread starts with its creator's mask: blocked here, every
    // signal is blocked in it from its first instruction.
    sigset_t all, previous;
    sigfillset(&all);
    if (::pthread_sigmask(SIG_SETMASK, &all, &previous) != 0) return false;
    bool started = true;
    try {
        thread = std::thread(body, argument);
    } catch (const std::system_error&) {
        started = false;
    } catch (const std::bad_alloc&) {
        // No memory for the thread's state: the caller writes itself.
        started = false;
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
}

bool FileExists(std::string_view name) {
    struct stat entry;
    return ::lstat(CPath(ResolveName(name)).c_str(), &entry) == 0;
}

FileIdentity IdentityOf(const File& file) {
    struct stat status;
    if (!IsOpen(file) || ::fstat(Descriptor(file.handle), &status) != 0) return {};
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            true};
}

FileIdentity IdentityOfPath(std::string_view path, bool& absent) {
    struct stat status;
    absent = false;
    if (::stat(CPath(path).c_str(), &status) != 0) {
        absent = errno == ENOENT;
        return {};
    }
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            true};
}

bool WorkingDirectory(DirectoryName& directory) {
    if (::getcwd(directory.chars.data(), directory.chars.size()) == nullptr) return false;
    directory.length = std::strlen(directory.chars.data());
    return true;
}

std::string_view FileNameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool DirectoryOfFile(std::string_view path, DirectoryName& directory) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return WorkingDirectory(directory);
    const std::string_view part = path.substr(0, slash == 0 ? 1 : slash);
    directory.length = 0;
    if (path.front() != '/') {
        if (!WorkingDirectory(directory)) return false;
        if (directory.View() != "/") directory.chars[directory.length++] = '/';
    }
    if (part.size() > directory.chars.size() - directory.length) return false;
    std::copy(part.begin(), part.end(), directory.chars.begin() + directory.length);
    directory.length += part.size();
    return true;
}

}  // namespace quilmet::console
