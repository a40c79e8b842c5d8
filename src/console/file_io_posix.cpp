// The file layer on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/file_io.h"

namespace quilmet::console {

namespace {

constexpr char ToUpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ToUpperAscii(a[i]) != ToUpperAscii(b[i])) return false;
    }
    return true;
}

// A NUL-terminated copy of a path for the system calls.
struct CPath {
    std::array<char, FilePath::Capacity() + 1> chars{};
    explicit CPath(std::string_view path) {
        std::size_t length = path.size() < FilePath::Capacity() ? path.size() : FilePath::Capacity();
        std::memcpy(chars.data(), path.data(), length);
        chars[length] = '\0';
    }
    const char* c_str() const { return chars.data(); }
};

IoResult SendPending(File& file) {
    std::size_t sent = 0;
    while (sent < file.bufferEnd) {
        ssize_t written = ::write(file.handle, file.buffer.data() + sent, file.bufferEnd - sent);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            file.bufferStart = file.bufferEnd = 0;
            if (written == 0) return kIoDiskFull;
            return ResultFromErrno(errno);
        }
        sent += static_cast<std::size_t>(written);
    }
    file.bufferStart = file.bufferEnd = 0;
    return kIoOk;
}

// Leaves reading: the buffered but unread bytes are given back.
IoResult StopReading(File& file) {
    if (file.writing || file.bufferStart == file.bufferEnd) {
        file.bufferStart = file.bufferEnd = 0;
        return kIoOk;
    }
    file.bufferStart = file.bufferEnd = 0;
    if (::lseek(file.handle, static_cast<off_t>(file.position), SEEK_SET) < 0) {
        return ResultFromErrno(errno);
    }
    return kIoOk;
}

}  // namespace

IoResult ResultFromErrno(int error) {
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
        case EBUSY: return 32;   // sharing violation
        case EAGAIN: return 33;  // lock violation
        case EEXIST: return 80;  // file exists
        default: return kIoGeneralFailure;
    }
}

FilePath ResolveName(std::string_view name) {
    FilePath exact{name};
    struct stat entry;
    if (name.find('/') != std::string_view::npos || ::lstat(CPath(name).c_str(), &entry) == 0) {
        return exact;
    }
    DIR* directory = ::opendir(".");
    if (directory == nullptr) return exact;
    FilePath found = exact;
    bool any = false;
    while (struct dirent* item = ::readdir(directory)) {
        std::string_view candidate(item->d_name);
        if (!SameIgnoringCase(candidate, name)) continue;
        if (!any || candidate < found.View()) found = FilePath{candidate};
        any = true;
    }
    ::closedir(directory);
    return found;
}

IoResult OpenFile(File& file, std::string_view name, FileAccess access) {
    file.path = ResolveName(name);
    int flags = (access == FileAccess::kReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    int handle;
    do {
        handle = ::open(CPath(file.path).c_str(), flags);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0) return ResultFromErrno(errno);
    file.handle = handle;
    file.position = 0;
    file.bufferStart = file.bufferEnd = 0;
    file.writing = false;
    return kIoOk;
}

IoResult ReadSome(File& file, void* into, std::size_t count, std::size_t& got) {
    got = 0;
    if (!IsOpen(file)) return kIoNotOpen;
    if (file.writing) {
        if (IoResult result = SendPending(file)) return result;
        file.writing = false;
    }
    if (file.bufferStart == file.bufferEnd && count > 0) {
        ssize_t read;
        do {
            read = ::read(file.handle, file.buffer.data(), file.buffer.size());
        } while (read < 0 && errno == EINTR);
        if (read < 0) return ResultFromErrno(errno);
        file.bufferStart = 0;
        file.bufferEnd = static_cast<std::size_t>(read);
    }
    std::size_t available = file.bufferEnd - file.bufferStart;
    got = count < available ? count : available;
    std::memcpy(into, file.buffer.data() + file.bufferStart, got);
    file.bufferStart += got;
    file.position += got;
    return kIoOk;
}

IoResult ReadBytes(File& file, void* into, std::size_t count) {
    auto* bytes = static_cast<std::uint8_t*>(into);
    std::size_t done = 0;
    while (done < count) {
        std::size_t got;
        if (IoResult result = ReadSome(file, bytes + done, count - done, got)) return result;
        if (got == 0) return kIoReadBeyondEnd;
        done += got;
    }
    return kIoOk;
}

IoResult WriteBytes(File& file, const void* from, std::size_t count) {
    if (!IsOpen(file)) return kIoNotOpen;
    if (!file.writing) {
        if (IoResult result = StopReading(file)) return result;
        file.writing = true;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(from);
    while (count > 0) {
        std::size_t room = file.buffer.size() - file.bufferEnd;
        std::size_t part = count < room ? count : room;
        std::memcpy(file.buffer.data() + file.bufferEnd, bytes, part);
        file.bufferEnd += part;
        file.position += part;
        bytes += part;
        count -= part;
        if (file.bufferEnd == file.buffer.size()) {
            if (IoResult result = SendPending(file)) return result;
        }
    }
    return kIoOk;
}

IoResult FlushFile(File& file) {
    if (!IsOpen(file)) return kIoNotOpen;
    return file.writing ? SendPending(file) : kIoOk;
}

IoResult SeekFile(File& file, std::uint64_t position) {
    if (!IsOpen(file)) return kIoNotOpen;
    if (IoResult result = file.writing ? SendPending(file) : StopReading(file)) return result;
    if (::lseek(file.handle, static_cast<off_t>(position), SEEK_SET) < 0) {
        return ResultFromErrno(errno);
    }
    file.position = position;
    return kIoOk;
}

IoResult FileSize(File& file, std::uint64_t& size) {
    if (!IsOpen(file)) return kIoNotOpen;
    if (IoResult result = FlushFile(file)) return result;
    struct stat status;
    if (::fstat(file.handle, &status) != 0) return ResultFromErrno(errno);
    size = static_cast<std::uint64_t>(status.st_size);
    return kIoOk;
}

IoResult AtEndOfFile(File& file, bool& atEnd) {
    std::uint64_t size = 0;
    if (IoResult result = FileSize(file, size)) return result;
    atEnd = file.position >= size;
    return kIoOk;
}

IoResult CloseFile(File& file) {
    if (!IsOpen(file)) return kIoNotOpen;
    IoResult result = FlushFile(file);
    if (::close(file.handle) != 0 && result == kIoOk && errno != EINTR) {
        result = ResultFromErrno(errno);
    }
    file.handle = -1;
    file.bufferStart = file.bufferEnd = 0;
    return result;
}

void AbandonFile(File& file) {
    if (!IsOpen(file)) return;
    ::close(file.handle);
    file.handle = -1;
    file.bufferStart = file.bufferEnd = 0;
}

bool FileExists(std::string_view name) {
    struct stat entry;
    return ::lstat(CPath(ResolveName(name)).c_str(), &entry) == 0;
}

std::int64_t FileSizeOf(std::string_view name, IoResult& unchecked) {
    unchecked = kIoOk;
    int handle = ::open(CPath(ResolveName(name)).c_str(), O_RDWR | O_CLOEXEC);
    if (handle < 0) return -1;
    struct stat status;
    std::int64_t size = 0;
    if (::fstat(handle, &status) != 0) {
        unchecked = ResultFromErrno(errno);
    } else {
        size = static_cast<std::int64_t>(status.st_size);
    }
    if (::close(handle) != 0 && unchecked == kIoOk) unchecked = ResultFromErrno(errno);
    return size;
}

}  // namespace quilmet::console

namespace quilmet::console {

namespace {

constexpr int kMostLinks = 40;

bool CopyPath(std::array<char, 4096>& into, std::string_view path) {
    if (path.size() >= into.size()) return false;
    std::memcpy(into.data(), path.data(), path.size());
    into[path.size()] = '\0';
    return true;
}

// Follows symbolic links from `path` (in place) to the entry they finally
// name, which need not exist. Returns 0 or a result code.
IoResult FollowLinks(std::array<char, 4096>& path) {
    for (int hop = 0; hop < kMostLinks; ++hop) {
        struct stat entry;
        if (::lstat(path.data(), &entry) != 0) {
            return errno == ENOENT ? kIoOk : ResultFromErrno(errno);
        }
        if (!S_ISLNK(entry.st_mode)) return kIoOk;
        std::array<char, 4096> link{};
        ssize_t length = ::readlink(path.data(), link.data(), link.size() - 1);
        if (length < 0) return ResultFromErrno(errno);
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

}  // namespace

IoResult BeginReplacement(File& file, std::string_view name, Replacement& replacement) {
    replacement = Replacement{};
    const FilePath resolved = ResolveName(name);
    if (!CopyPath(replacement.target, resolved)) return kIoPathNotFound;
    if (IoResult result = FollowLinks(replacement.target)) return result;

    mode_t mode = S_IRUSR | S_IWUSR;
    bool carryOwner = false;
    struct stat existing;
    if (::lstat(replacement.target.data(), &existing) == 0) {
        // Only a plain file is replaced; anything else (a directory, a
        // device) could not be written as a table anyway.
        if (!S_ISREG(existing.st_mode)) return kIoAccessDenied;
        int probe = ::open(replacement.target.data(), O_WRONLY | O_CLOEXEC);
        if (probe < 0) return ResultFromErrno(errno);
        ::close(probe);
        // The permission bits only: set-id and sticky bits mean nothing on a
        // table, and on a file now owned by someone else they would be a hazard.
        mode = existing.st_mode & 0777;
        // Only root can give a file away; then the table stays its owner's,
        // so that the owner's own later runs may still replace it.
        carryOwner = ::geteuid() == 0;
    }

    // The temporary file: ".<name>.XXXXXX" beside the target.
    std::string_view target(replacement.target.data());
    std::size_t slash = target.rfind('/');
    std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
    constexpr std::string_view kSuffix = ".XXXXXX";
    if (target.size() + 2 + kSuffix.size() >= replacement.temporary.size()) return kIoPathNotFound;
    char* out = replacement.temporary.data();
    std::memcpy(out, target.data(), base);
    out[base] = '.';
    std::memcpy(out + base + 1, target.data() + base, target.size() - base);
    std::memcpy(out + target.size() + 1, kSuffix.data(), kSuffix.size());
    out[target.size() + 1 + kSuffix.size()] = '\0';

    int handle = ::mkostemp(replacement.temporary.data(), O_CLOEXEC);
    if (handle < 0) return ResultFromErrno(errno);
    replacement.active = true;
    if ((carryOwner && ::fchown(handle, existing.st_uid, existing.st_gid) != 0) ||
        ::fchmod(handle, mode) != 0) {
        IoResult result = ResultFromErrno(errno);
        ::close(handle);
        ::unlink(replacement.temporary.data());
        replacement.active = false;
        return result;
    }
    file.handle = handle;
    file.path = FilePath{name};
    file.position = 0;
    file.bufferStart = file.bufferEnd = 0;
    file.writing = true;
    return kIoOk;
}

IoResult CommitReplacement(File& file, Replacement& replacement) {
    if (!IsOpen(file)) return kIoNotOpen;
    if (IoResult result = FlushFile(file)) return result;
    if (::fsync(file.handle) != 0) return ResultFromErrno(errno);
    if (IoResult result = CloseFile(file)) return result;
    if (::rename(replacement.temporary.data(), replacement.target.data()) != 0) {
        return ResultFromErrno(errno);
    }
    replacement.active = false;
    // Make the new name itself durable; the table is complete either way.
    std::string_view target(replacement.target.data());
    std::size_t slash = target.rfind('/');
    std::array<char, 4096> directory{};
    CopyPath(directory, slash == std::string_view::npos ? std::string_view(".")
                                                        : target.substr(0, slash + 1));
    int handle = ::open(directory.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
    return kIoOk;
}

void AbandonReplacement(File& file, Replacement& replacement) {
    AbandonFile(file);
    if (replacement.active) ::unlink(replacement.temporary.data());
    replacement.active = false;
}

}  // namespace quilmet::console
