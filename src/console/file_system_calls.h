// The operating system's calls under the buffered file: one call each, with
// the DOS result codes of file_io.h. The buffering over them is the same on
// every platform (file_io.cpp); file_io_<platform>.cpp makes these calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <thread>

#include "console/file_io.h"

namespace quilmet::console {

// Opens an existing file; a kReadFile that is no plain file on a disk (a
// directory, a device, a FIFO) is refused as kIoAccessDenied, at once.
IoResult SystemOpen(std::string_view path, FileAccess access, FileHandle& handle);
// Reads up to `count` bytes; `got` is 0 only at the end of the file.
IoResult SystemRead(FileHandle handle, void* into, std::size_t count, std::size_t& got);
// Writes up to `count` bytes; `written` is 0 when nothing could be stored.
IoResult SystemWrite(FileHandle handle, const void* from, std::size_t count, std::size_t& written);
IoResult SystemSeek(FileHandle handle, std::uint64_t position);
IoResult SystemSize(FileHandle handle, std::uint64_t& size);
IoResult SystemClose(FileHandle handle);
// Makes the file's written data durable (fsync); on a stalled disk it may
// not return for as long as the disk holds it, and no signal ends it.
IoResult SystemSync(FileHandle handle);
// Asks the system to start writing the bytes from `from` to `to` to the
// disk, where it can (Linux); only a request, whose failure the final fsync
// reports.
void SystemStartWriteBack(FileHandle handle, std::uint64_t from, std::uint64_t to);

// Starts `thread` on `body(argument)` with every signal blocked in it, so
// that the signal handlers always run in the calling thread; false when no
// thread can be started.
bool SystemStartHelperThread(std::thread& thread, void (*body)(void*), void* argument);

// Gives `file` an open handle, positioned at its start: for reading, or for
// writing a new file (the replacement's).
void AttachHandle(File& file, FileHandle handle, std::string_view path, bool writing);

// The steps of a replacement (file_replacement.h) that the platform makes,
// in file_replacement_<platform>.cpp.
struct Replacement;
struct ProtectedInputs;
// PrepareReplacement's checks of the resolved target in `replacement`.
IoResult ExamineTarget(Replacement& replacement, const ProtectedInputs& inputs);
// Creates the new version beside `replacement.target` (resolved already) and
// gives it its rights. `handle` is set once the file exists, also when a
// later step fails, so that the caller can abandon it.
IoResult CreateNewVersion(Replacement& replacement, FileHandle& handle);
// Before the close, once its data is on the disk: the new version named,
// if it has no name yet, and kept when its handle is closed.
IoResult NameNewVersion(File& file, Replacement& replacement);
// After the close: the new version in the target's place.
IoResult PutNewVersionInPlace(Replacement& replacement);
// After the close: the new version in the target's place, and the old one
// under the temporary name where the system can exchange them
// (`keptOld`).
IoResult ExchangeNewVersionIntoPlace(Replacement& replacement);
// What ExchangeNewVersionIntoPlace did, undone as far as the system lets:
// the old version, or no file, at the target again; failures ignored.
void PutOldVersionBack(Replacement& replacement);
// A handle on the directory of the target, whose SystemSync makes the new
// name durable; kNoHandle where the platform needs none.
FileHandle OpenTargetDirectory(const Replacement& replacement);
// Removes the file of that name, ignoring failure.
void RemoveFileQuietly(const char* path);

}  // namespace quilmet::console
