// The buffered file on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/console.h"
#include "console/file_io.h"

namespace quilmet::console {

namespace {

// A call interrupted by a signal is made again, unless the signal asked the
// run to stop: then it fails, and the failure ends the run as an abort.
bool CallAgain() { return errno == EINTR && !AbortSignalled(); }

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

int Descriptor(const File& file) { return static_cast<int>(file.handle); }

// Written data is sent on to the disk in blocks of this size while the file
// is still being written, and only in whole pages: the disk write of a page
// that is still being filled would make the next write to it wait. 64 KiB is
// a whole number of pages on every system.
constexpr std::uint64_t kWriteBackBlock = std::uint64_t{1} << 20;
constexpr std::uint64_t kWholePages = std::uint64_t{1} << 16;

// Starts the disk write of what was written since the last start, once that
// is a whole block, so that the fsync that ends a table finds little left to
// do. Only Linux has the call; elsewhere the data waits for the fsync.
void StartWriteBack(File& file) {
#ifdef SYNC_FILE_RANGE_WRITE
    const std::uint64_t end = file.position & ~(kWholePages - 1);
    if (end < file.writeBackFrom + kWriteBackBlock) return;
    // Only a request: a failure to write shows again, and is reported, at
    // the fsync.
    ::sync_file_range(Descriptor(file), static_cast<off_t>(file.writeBackFrom),
                      static_cast<off_t>(end - file.writeBackFrom), SYNC_FILE_RANGE_WRITE);
    file.writeBackFrom = end;
#else
    (void)file;
#endif
}

IoResult SendPending(File& file) {
    std::size_t sent = 0;
    while (sent < file.bufferEnd) {
        ssize_t written = ::write(Descriptor(file), file.buffer.data() + sent, file.bufferEnd - sent);
        if (written < 0 && CallAgain()) continue;
        if (written <= 0) {
            file.bufferStart = file.bufferEnd = 0;
            if (written == 0) return kIoDiskFull;
            return ResultFromSystemError(errno);
        }
        sent += static_cast<std::size_t>(written);
    }
    file.bufferStart = file.bufferEnd = 0;
    StartWriteBack(file);
    return kIoOk;
}

// Leaves reading: the buffered but unread bytes are given back.
IoResult StopReading(File& file) {
    if (file.writing || file.bufferStart == file.bufferEnd) {
        file.bufferStart = file.bufferEnd = 0;
        return kIoOk;
    }
    file.bufferStart = file.bufferEnd = 0;
    if (::lseek(Descriptor(file), static_cast<off_t>(file.position), SEEK_SET) < 0) {
        return ResultFromSystemError(errno);
    }
    return kIoOk;
}

// Opens `path` for `access`; -1 with errno set, or with EACCES for a
// kReadFile that is no plain file. A FIFO is opened without waiting for a
// writer, so that it can be refused.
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
    if (handle < 0 || access != FileAccess::kReadFile) return handle;
    struct stat status;
    int error = 0;
    if (::fstat(handle, &status) != 0) {
        error = errno;
    } else if (!S_ISREG(status.st_mode)) {
        error = EACCES;  // a directory, a device, a FIFO: no data file
    } else if (::fcntl(handle, F_SETFL, O_RDONLY) != 0) {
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
    const int handle = OpenDescriptor(CPath(file.path).c_str(), access);
    if (handle < 0) return ResultFromSystemError(errno);
    file.handle = handle;
    file.position = 0;
    file.bufferStart = file.bufferEnd = 0;
    file.writing = false;
    file.writeBackFrom = 0;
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
            read = ::read(Descriptor(file), file.buffer.data(), file.buffer.size());
        } while (read < 0 && CallAgain());
        if (read < 0) return ResultFromSystemError(errno);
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
        // A block ends where the file reaches a multiple of the buffer's
        // size, so that every block after the first covers whole pages: the
        // page cache takes whole pages a third faster than a table's
        // 4033-byte offset would let it.
        const std::uint64_t blockStart = file.position - file.bufferEnd;
        const std::size_t blockEnd = file.buffer.size() - blockStart % file.buffer.size();
        std::size_t room = blockEnd - file.bufferEnd;
        std::size_t part = count < room ? count : room;
        std::memcpy(file.buffer.data() + file.bufferEnd, bytes, part);
        file.bufferEnd += part;
        file.position += part;
        bytes += part;
        count -= part;
        if (file.bufferEnd == blockEnd) {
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
    if (::lseek(Descriptor(file), static_cast<off_t>(position), SEEK_SET) < 0) {
        return ResultFromSystemError(errno);
    }
    file.position = position;
    return kIoOk;
}

IoResult FileSize(File& file, std::uint64_t& size) {
    if (!IsOpen(file)) return kIoNotOpen;
    if (IoResult result = FlushFile(file)) return result;
    struct stat status;
    if (::fstat(Descriptor(file), &status) != 0) return ResultFromSystemError(errno);
    size = static_cast<std::uint64_t>(status.st_size);
    return kIoOk;
}

IoResult AtEndOfFile(File& file, bool& atEnd) {
    // Unread bytes in the buffer lie before the end: only when the buffer is
    // used up is the size asked, once per block rather than once per record.
    // A file that grows meanwhile is read on to its new end.
    if (IsOpen(file) && !file.writing && file.bufferStart < file.bufferEnd) {
        atEnd = false;
        return kIoOk;
    }
    std::uint64_t size = 0;
    if (IoResult result = FileSize(file, size)) return result;
    atEnd = file.position >= size;
    return kIoOk;
}

IoResult CloseFile(File& file) {
    if (!IsOpen(file)) return kIoNotOpen;
    IoResult result = FlushFile(file);
    if (::close(Descriptor(file)) != 0 && result == kIoOk && errno != EINTR) {
        result = ResultFromSystemError(errno);
    }
    file.handle = kNoHandle;
    file.bufferStart = file.bufferEnd = 0;
    return result;
}

void AbandonFile(File& file) {
    if (!IsOpen(file)) return;
    ::close(Descriptor(file));
    file.handle = kNoHandle;
    file.bufferStart = file.bufferEnd = 0;
}

bool FileExists(std::string_view name) {
    struct stat entry;
    return ::lstat(CPath(ResolveName(name)).c_str(), &entry) == 0;
}

bool SameFile(std::string_view first, std::string_view second) {
    struct stat one, other;
    return ::stat(CPath(ResolveName(first)).c_str(), &one) == 0 &&
           ::stat(CPath(ResolveName(second)).c_str(), &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

std::int64_t FileSizeOf(std::string_view name, IoResult& unchecked) {
    unchecked = kIoOk;
    const int handle = OpenDescriptor(CPath(ResolveName(name)).c_str(), FileAccess::kReadFile);
    if (handle < 0) return -1;
    struct stat status;
    std::int64_t size = 0;
    if (::fstat(handle, &status) != 0) {
        unchecked = ResultFromSystemError(errno);
    } else {
        size = static_cast<std::int64_t>(status.st_size);
    }
    if (::close(handle) != 0 && unchecked == kIoOk) unchecked = ResultFromSystemError(errno);
    return size;
}

}  // namespace quilmet::console
