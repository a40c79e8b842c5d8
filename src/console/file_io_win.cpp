// The file calls of Windows under the buffered file, and the name and file
// queries: the wide file calls of KERNEL32, names in code page 437 as the
// screen shows them. Case folding is the file
// system's own, so a name needs no resolving of its own before it is opened.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "console/file_io.h"
#include "console/file_system_calls.h"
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

HANDLE Handle(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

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
    if (handle == INVALID_HANDLE_VALUE || access == FileAccess::kReadWrite) return handle;
    // A data file is a file on a disk; a text may come from a pipe too, but
    // not from a device.
    const DWORD type = GetFileType(handle);
    if (type != FILE_TYPE_DISK && (access == FileAccess::kReadFile || type != FILE_TYPE_PIPE)) {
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
        case ERROR_ALREADY_EXISTS: return kIoFileExists;
        default: break;
    }
    // Up to 255 the system's numbers are the DOS error numbers and their
    // extensions, passed on as they are; except where they would collide
    // with the file layer's own codes 100 to 106 (semaphore errors, which
    // no file call gives), and 255, the code of a stop. Above 255 the
    // callers' low 8 bits would name some other error: whatever is not
    // mapped above is a general failure.
    if (error > 0 && error < kIoStopped &&
        (error < kIoReadBeyondEnd || error > kIoLastRunTimeCode)) {
        return static_cast<IoResult>(error);
    }
    return kIoGeneralFailure;
}

FilePath ResolveName(std::string_view name) {
    // A name with a directory part or wildcards is taken as it stands.
    if (name.empty() || name.find_first_of("/\\:*?") != std::string_view::npos)
        return FilePath{name};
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

FilePath SmallestCaseVariant(std::string_view name) {
    // The file system ignores case: there is one entry of the name at most.
    return ResolveName(name);
}

IoResult SystemOpen(std::string_view path, FileAccess access, FileHandle& handle) {
    HANDLE opened = OpenForAccess(path, access);
    if (opened == INVALID_HANDLE_VALUE) return LastError();
    handle = reinterpret_cast<FileHandle>(opened);
    return kIoOk;
}

IoResult SystemRead(FileHandle handle, void* into, std::size_t count, std::size_t& got) {
    if (count > kLargestTransfer) count = kLargestTransfer;
    DWORD read = 0;
    got = 0;
    if (!ReadFile(Handle(handle), into, static_cast<DWORD>(count), &read, nullptr)) {
        const DWORD error = GetLastError();
        // The end of a file, or of a pipe's writer: nothing more to read.
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return kIoOk;
        return ResultFromSystemError(static_cast<long>(error));
    }
    got = read;
    return kIoOk;
}

IoResult SystemWrite(FileHandle handle, const void* from, std::size_t count, std::size_t& written) {
    if (count > kLargestTransfer) count = kLargestTransfer;
    DWORD stored = 0;
    written = 0;
    if (!WriteFile(Handle(handle), from, static_cast<DWORD>(count), &stored, nullptr))
        return LastError();
    written = stored;
    return kIoOk;
}

IoResult SystemSeek(FileHandle handle, std::uint64_t position) {
    return MoveTo(Handle(handle), position);
}

IoResult SystemSize(FileHandle handle, std::uint64_t& size) { return SizeOf(Handle(handle), size); }

IoResult SystemClose(FileHandle handle) {
    return CloseHandle(Handle(handle)) ? kIoOk : LastError();
}

IoResult SystemSync(FileHandle handle) {
    return FlushFileBuffers(Handle(handle)) ? kIoOk : LastError();
}

// Windows writes back on its own schedule; FlushFileBuffers at the commit
// makes the table durable.
void SystemStartWriteBack(FileHandle, std::uint64_t, std::uint64_t) {}

bool SystemStartHelperThread(std::thread& thread, void (*body)(void*), void* argument) {
    // No signals here: Ctrl-C and Ctrl-Break come to a handler thread of
    // their own, whatever other threads run.
    try {
        thread = std::thread(body, argument);
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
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

FileIdentity IdentityOf(const File& file) {
    // One file is one volume and one file index, whatever names lead to it.
    BY_HANDLE_FILE_INFORMATION info;
    if (!IsOpen(file) || !GetFileInformationByHandle(Handle(file.handle), &info)) return {};
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, true};
}

FileIdentity IdentityOfPath(std::string_view path, bool& absent) {
    HANDLE handle = CreateFileW(Name(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        absent = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return {};
    }
    absent = false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!known) return {};
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, true};
}

bool WorkingDirectory(DirectoryName& directory) {
    // As UTF-8, the way standard error carries it to a log.
    std::array<wchar_t, 4096> wide;
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(wide.size()), wide.data());
    if (length == 0 || length >= wide.size()) return false;
    const int bytes = WideCharToMultiByte(
        CP_UTF8, 0, wide.data(), static_cast<int>(length), directory.chars.data(),
        static_cast<int>(directory.chars.size()), nullptr, nullptr);
    if (bytes <= 0) return false;
    directory.length = static_cast<std::size_t>(bytes);
    return true;
}

std::string_view FileNameOf(std::string_view path) {
    const std::size_t separator = path.find_last_of("\\/:");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

bool DirectoryOfFile(std::string_view path, DirectoryName& directory) {
    const std::size_t slash = path.find_last_of("\\/");
    if (slash == std::string_view::npos) return WorkingDirectory(directory);
    // "C:\MAX" and "\MAX" are absolute; the root keeps its separator.
    const bool drive = path.size() >= 2 && path[1] == ':';
    const bool absolute = path.front() == '\\' || path.front() == '/' || drive;
    const bool root = slash == 0 || (drive && slash == 2);
    const std::string_view part = path.substr(0, root ? slash + 1 : slash);
    directory.length = 0;
    if (!absolute) {
        if (!WorkingDirectory(directory)) return false;
        if (directory.length + 1 >= directory.chars.size()) return false;
        directory.chars[directory.length++] = '\\';
    }
    if (part.size() > directory.chars.size() - directory.length) return false;
    std::copy(part.begin(), part.end(), directory.chars.begin() + directory.length);
    directory.length += part.size();
    return true;
}

}  // namespace quilmet::console
