// The buffered file: every file operation of the exporter, with DOS-style
// result codes.
//
// 0 is success. Codes 2 to 17 are the DOS error numbers that the operating
// system's failure maps to; 100 is a short read (also at the end of a file),
// 101 a short write (a full disk), 103 an operation on a file that is not
// open. Names resolve as DOS resolves them: when the exact name is not in the
// directory, an entry that matches it ignoring case is used.
//
// The platform side lives in file_io_<platform>.cpp; replacing a file whole
// is file_replacement.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/path_buffer.h"
#include "console/text.h"

namespace quilmet::console {

using IoResult = std::uint16_t;

inline constexpr IoResult kIoOk = 0;
inline constexpr IoResult kIoFileNotFound = 2;
inline constexpr IoResult kIoPathNotFound = 3;
inline constexpr IoResult kIoTooManyOpen = 4;
inline constexpr IoResult kIoAccessDenied = 5;
inline constexpr IoResult kIoBadHandle = 6;
inline constexpr IoResult kIoGeneralFailure = 31;
inline constexpr IoResult kIoSharingViolation = 32;
inline constexpr IoResult kIoLockViolation = 33;
inline constexpr IoResult kIoFileExists = 80;
// The run time's own codes, 100 to 106.
inline constexpr IoResult kIoReadBeyondEnd = 100;
inline constexpr IoResult kIoDiskFull = 101;
inline constexpr IoResult kIoNotOpen = 103;
inline constexpr IoResult kIoLastRunTimeCode = 106;
// No failure of the file: a stop was asked for while the operation waited
// or was interrupted, and it was given up. It ends the run as the
// operator's abort.
inline constexpr IoResult kIoStopped = 255;

// Longest path the layer handles; the exporter's names are short.
using FilePath = BoundedText<255>;

enum class FileAccess : std::uint8_t {
    kReadOnly,   // a plain file or a pipe; a directory or a device is refused as access denied
    kReadFile,   // a plain file, for reading; anything else is refused as access denied
    kReadWrite,  // the DOS run time's default mode
};

// The operating system's handle of an open file, held as an integer wide
// enough for any platform's kind of handle.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoHandle = -1;

// The ring and the writer thread of a file written behind (file_io.cpp).
struct WriteBehind;

struct File {
    FileHandle handle = kNoHandle;
    FilePath path;               // the resolved name the file was opened by
    std::uint64_t position = 0;  // logical position, buffer included
    // Reads are served from, and writes collected in, one buffer; a file is
    // only ever read or only ever written between two seeks.
    std::array<std::uint8_t, 1 << 16> buffer{};
    std::size_t bufferStart = 0;  // next unread byte
    std::size_t bufferEnd = 0;    // end of read data, or of pending writes
    bool writing = false;
    // Written data before this offset is on its way to the disk already,
    // where the platform can start that before the fsync (Linux does).
    std::uint64_t writeBackFrom = 0;
    // Set by StartWriteBehind: each full buffer then goes into its ring,
    // and a writer thread sends the ring's blocks on.
    WriteBehind* behind = nullptr;
};

constexpr bool IsOpen(const File& file) { return file.handle != kNoHandle; }

// Whether two names are equal when the case of a to z is ignored, as DOS
// compares names.
constexpr bool NamesMatchIgnoringCase(std::string_view a, std::string_view b) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

// The name to use for `name` in the current directory: the exact name when
// an entry has it, else the first entry (in byte order) equal to it ignoring
// the case of a to z, else the name itself.
FilePath ResolveName(std::string_view name);
// Of the entries of the current directory equal to `name` ignoring the case
// of a to z, the smallest in byte order, which no directory order changes;
// the name itself when there is none (or it has a directory part).
FilePath SmallestCaseVariant(std::string_view name);

IoResult OpenFile(File& file, std::string_view name, FileAccess access);
// Reads exactly `count` bytes; fewer available is kIoReadBeyondEnd.
IoResult ReadBytes(File& file, void* into, std::size_t count);
// Reads up to `count` bytes; `got` is 0 only at the end of the file.
IoResult ReadSome(File& file, void* into, std::size_t count, std::size_t& got);
// Writes exactly `count` bytes (possibly buffered); fewer stored is kIoDiskFull.
// The buffer is sent whenever the file reaches a multiple of its size, so
// that every block but the first covers whole pages.
IoResult WriteBytes(File& file, const void* from, std::size_t count);
// Sends buffered writes to the operating system.
IoResult FlushFile(File& file);
IoResult SeekFile(File& file, std::uint64_t position);
IoResult FileSize(File& file, std::uint64_t& size);
// True when the position is at or past the file's end. While the read
// buffer holds unread bytes that needs no system call: a loop that tests it
// before every record asks the size once per block.
IoResult AtEndOfFile(File& file, bool& atEnd);
IoResult CloseFile(File& file);
// Closes without flushing or reporting: for the ways out after a failure.
// A writer thread is stopped and joined first; after a stop request it is
// waited for a fifth of a second at most, and one still held in a write or
// a sync is left to end with the process, its handle open.
void AbandonFile(File& file);

// Makes the file's data durable (fsync), waiting as for a held write: in
// the writer thread of a file written behind, else in a helper thread of
// its own, so that a stop requested meanwhile ends the wait (the answer is
// then kIoGeneralFailure) even when the disk holds the sync. AbandonFile
// leaves such a helper in its sync, as it leaves a writer in its write.
IoResult SyncFile(File& file);

// Write-behind, for a file that is written from its start to its end: from
// here on its writes are collected in the buffer as before, and each full
// buffer is moved into a ring of 1 MiB; from the first full block on, a
// writer thread sends them in 256 KiB blocks that end on 256 KiB file
// offsets and starts their write-back (with the sync, the only system calls
// it makes; it takes no signals), while the caller goes on filling the ring.
// Once it has sent everything, the writer waits for two blocks before it
// sends again. A write that failed
// in the writer is kept and returned by the caller's next call that hands a
// block on or flushes (FlushFile, SeekFile, FileSize, CloseFile): by then
// the caller may have written up to four blocks more. Without the memory
// for the ring the file stays as it was.
//
// A file expected to stay below kWriteBehindFrom stays as it is too: the
// writer's last blocks are waited for at the end anyway, so the overlap
// cannot pay for a thread and a ring there.
inline constexpr std::uint64_t kWriteBehindFrom = std::uint64_t{4} << 20;
IoResult StartWriteBehind(File& file, std::uint64_t expectedSize);

// Which file an open handle is on: the device and the file's number on it,
// whatever names lead to it. Unknown when the system could not say.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    bool known = false;
};

constexpr bool SameIdentity(const FileIdentity& one, const FileIdentity& other) {
    return one.known && other.known && one.device == other.device && one.number == other.number;
}

// The identity of the open file; unknown when it is not open or the system
// fails to tell.
FileIdentity IdentityOf(const File& file);

// The identity of the file `path` names, links followed; unknown when the
// system fails to tell, and `absent` set too when there is no such file.
FileIdentity IdentityOfPath(std::string_view path, bool& absent);

// True when the directory holds an entry of that name of any kind.
bool FileExists(std::string_view name);
// The size in bytes, -1 when the file cannot be opened as kReadFile opens it.
// A failure after the open (the size query, the close) is left in `unchecked`.
std::int64_t FileSizeOf(std::string_view name, IoResult& unchecked);

// The absolute working directory as the system spells it, where the run's
// names resolve, for messages that say where a file was looked for.
struct DirectoryName {
    PathBuffer chars;
    std::size_t length = 0;
    std::string_view View() const { return {chars.data(), length}; }
};
// False when the system cannot tell it (the directory was removed, or its
// name is longer than the buffer).
bool WorkingDirectory(DirectoryName& directory);
// The directory that the file `path` lies in, absolute: its directory part
// (a relative one below the working directory), or the working directory
// for a plain name. False as for WorkingDirectory, or when it is too long.
bool DirectoryOfFile(std::string_view path, DirectoryName& directory);
// The file's own name in `path`: what follows its last directory separator
// (on Windows a backslash and a drive's colon too), or all of it.
std::string_view FileNameOf(std::string_view path);

// The DOS number for an error number of the operating system (errno on
// POSIX systems, GetLastError() on Windows).
IoResult ResultFromSystemError(long error);

}  // namespace quilmet::console
