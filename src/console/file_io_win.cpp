// The buffered file on Windows: the wide file calls of KERNEL32, names in
// code page 437 as the screen shows them. Case folding is the file
// system's own, so a name needs no resolving of its own before it is opened.
#include <windows.h>

#include <cstring>

#include "console/file_io.h"
#include "console/wide_name_win.h"

namespace quilmet::console {

namespace {

// Error numbers that the MinGW headers do not name.
constexpr long kErrorFileSystemLimitation = 665;  // the file too large for the volume
constexpr long kErrorDiskQuotaExceeded = 1295;

// A running board keeps USER.BBS open, and a reader may hold the table:
// never lock another program out, and let the table be replaced while a
// reader has it open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The largest piece a single ReadFile or WriteFile call is given.
constexpr std::size_t kLargestTransfer = 1u << 30;

using Name = WideName<FilePath::Capacity()>;

HANDLE Handle(const File& file) { return reinterpret_cast<HANDLE>(file.handle); }

IoResult LastError() { return ResultFromSystemError(static_cast<long>(GetLastError())); }

HANDLE OpenExisting(std::string_view name, DWORD access) {
    return CreateFileW(Name(name).c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Opens `name` for `access`; a kReadFile that is no file on a disk (a
// device, a pipe) is closed again and refused as access denied, as a
// directory already is by CreateFileW.
HANDLE OpenForAccess(std::string_view name, FileAccess access) {
    const DWORD rights = GENERIC_READ | (access == FileAccess::kReadWrite ? GENERIC_WRITE : 0);
    HANDLE handle = OpenExisting(name, rights);
    if (handle == INVALID_HANDLE_VALUE || access != FileAccess::kReadFile) return handle;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

IoResult MoveTo(HANDLE handle, std::uint64_t position) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(position);
    return SetFilePointerEx(handle, to, nullptr, FILE_BEGIN) ? kIoOk : LastError();
}

IoResult SizeOf(HANDLE handle, std::uint64_t& size) {
    LARGE_INTEGER length;
    if (!GetFileSizeEx(handle, &length)) return LastError();
    size = static_cast<std::uint64_t>(length.QuadPart);
    return kIoOk;
}

IoResult SendPending(File& file) {
    std::size_t sent = 0;
    while (sent < file.bufferEnd) {
        std::size_t part = file.bufferEnd - sent;
        if (part > kLargestTransfer) part = kLargestTransfer;
        DWORD written = 0;
        BOOL ok = WriteFile(Handle(file), file.buffer.data() + sent, static_cast<DWORD>(part),
                            &written, nullptr);
        if (!ok || written == 0) {
            file.bufferStart = file.bufferEnd = 0;
            return ok ? kIoDiskFull : LastError();
        }
        sent += written;
    }
    file.bufferStart = file.bufferEnd = 0;
    return kIoOk;
}

// Leaves reading: the buffered but unread bytes are given back.
IoResult StopReading(File& file) {
    bool unread = !file.writing && file.bufferStart != file.bufferEnd;
    file.bufferStart = file.bufferEnd = 0;
    return unread ? MoveTo(Handle(file), file.position) : kIoOk;
}

}  // namespace

IoResult ResultFromSystemError(long error) {
    switch (error) {
        case 0: return kIoGeneralFailure;  // a failure without a number is no success
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_DISK_FULL:
        case kErrorFileSystemLimitation:
        case kErrorDiskQuotaExceeded: return kIoDiskFull;
        // A name the system cannot take, as DOS reports a bad path.
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_DIRECTORY:
        case ERROR_CANT_RESOLVE_FILENAME:
        case ERROR_NO_NET_OR_BAD_PATH: return kIoPathNotFound;
        case ERROR_CANT_ACCESS_FILE:
        case ERROR_USER_MAPPED_FILE:
        case ERROR_PRIVILEGE_NOT_HELD:
        // ReplaceFileW: the table could not be removed or replaced.
        case ERROR_UNABLE_TO_REMOVE_REPLACED:
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: return kIoAccessDenied;
        case ERROR_ALREADY_EXISTS: return 80;  // DOS's "file exists"
        default: break;
    }
    // Up to 255 the system's numbers are the DOS error numbers and their
    // extensions, passed on as they are; except where they would collide
    // with the file layer's own codes 100 to 106 (semaphore errors, which
    // no file call gives). Above 255 the callers' low 8 bits would name
    // some other error: whatever is not mapped above is a general failure.
    if (error > 0 && error <= 255 && (error < kIoReadBeyondEnd || error > 106)) {
        return static_cast<IoResult>(error);
    }
    return kIoGeneralFailure;
}

FilePath ResolveName(std::string_view name) {
    // A name with a directory part or wildcards is taken as it stands.
    if (name.empty() || name.find_first_of("/\\:*?") != std::string_view::npos) return FilePath{name};
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Name(name).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return FilePath{name};
    FindClose(search);
    // The entry's own spelling, as the POSIX layer gives it.
    FilePath spelled;
    for (const wchar_t* wide = found.cFileName; *wide != L'\0'; ++wide) {
        char narrow;
        if (!NarrowNameCharacter(*wide, narrow)) return FilePath{name};
        spelled.Append(narrow);
    }
    return spelled;
}

IoResult OpenFile(File& file, std::string_view name, FileAccess access) {
    file.path = ResolveName(name);
    HANDLE handle = OpenForAccess(file.path, access);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    file.handle = reinterpret_cast<FileHandle>(handle);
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
        DWORD read = 0;
        if (!ReadFile(Handle(file), file.buffer.data(), static_cast<DWORD>(file.buffer.size()), &read,
                      nullptr)) {
            DWORD error = GetLastError();
            if (error != ERROR_HANDLE_EOF && error != ERROR_BROKEN_PIPE) {
                return ResultFromSystemError(static_cast<long>(error));
            }
            read = 0;
        }
        file.bufferStart = 0;
        file.bufferEnd = read;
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
        // size, so that every block after the first covers whole pages.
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
    if (IoResult result = MoveTo(Handle(file), position)) return result;
    file.position = position;
    return kIoOk;
}

IoResult FileSize(File& file, std::uint64_t& size) {
    if (!IsOpen(file)) return kIoNotOpen;
    if (IoResult result = FlushFile(file)) return result;
    return SizeOf(Handle(file), size);
}

IoResult AtEndOfFile(File& file, bool& atEnd) {
    // Unread bytes in the buffer lie before the end: only when the buffer is
    // used up is the size asked, once per block rather than once per record.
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
    if (!CloseHandle(Handle(file)) && result == kIoOk) result = LastError();
    file.handle = kNoHandle;
    file.bufferStart = file.bufferEnd = 0;
    return result;
}

void AbandonFile(File& file) {
    if (!IsOpen(file)) return;
    CloseHandle(Handle(file));
    file.handle = kNoHandle;
    file.bufferStart = file.bufferEnd = 0;
}

bool FileExists(std::string_view name) {
    // The find-first search of DOS: any attribute, wildcards match.
    if (name.empty()) return false;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Name(name).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

bool SameFile(std::string_view first, std::string_view second) {
    // One file is one volume and one file index, whatever names lead to it.
    BY_HANDLE_FILE_INFORMATION one, other;
    auto identify = [](std::string_view name, BY_HANDLE_FILE_INFORMATION& info) {
        HANDLE handle = CreateFileW(Name(name).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return false;
        const bool known = GetFileInformationByHandle(handle, &info) != 0;
        CloseHandle(handle);
        return known;
    };
    return identify(first, one) && identify(second, other) &&
           one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

std::int64_t FileSizeOf(std::string_view name, IoResult& unchecked) {
    unchecked = kIoOk;
    HANDLE handle = OpenForAccess(name, FileAccess::kReadFile);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    std::uint64_t size = 0;
    unchecked = SizeOf(handle, size);
    if (!CloseHandle(handle) && unchecked == kIoOk) unchecked = LastError();
    return static_cast<std::int64_t>(size);
}

}  // namespace quilmet::console
