// The buffered file, the same on every platform, over the system's calls
// of file_system_calls.h.
#include <cstring>

#include "console/file_io.h"
#include "console/file_system_calls.h"

namespace quilmet::console {

namespace {

// Written data is sent on to the disk in blocks of this size while the file
// is still being written, and only in whole pages: the disk write of a page
// that is still being filled would make the next write to it wait. 64 KiB is
// a whole number of pages on every system.
constexpr std::uint64_t kWriteBackBlock = std::uint64_t{1} << 20;
constexpr std::uint64_t kWholePages = std::uint64_t{1} << 16;

// Starts the disk write of what was written since the last start, once that
// is a whole block, so that the fsync that ends a table finds little left to
// do.
void StartWriteBack(File& file) {
    const std::uint64_t end = file.position & ~(kWholePages - 1);
    if (end < file.writeBackFrom + kWriteBackBlock) return;
    SystemStartWriteBack(file.handle, file.writeBackFrom, end);
    file.writeBackFrom = end;
}

IoResult SendPending(File& file) {
    std::size_t sent = 0;
    while (sent < file.bufferEnd) {
        std::size_t written = 0;
        const IoResult result =
            SystemWrite(file.handle, file.buffer.data() + sent, file.bufferEnd - sent, written);
        if (result != kIoOk || written == 0) {
            file.bufferStart = file.bufferEnd = 0;
            return result != kIoOk ? result : kIoDiskFull;
        }
        sent += written;
    }
    file.bufferStart = file.bufferEnd = 0;
    StartWriteBack(file);
    return kIoOk;
}

// Leaves reading: the buffered but unread bytes are given back.
IoResult StopReading(File& file) {
    const bool unread = !file.writing && file.bufferStart != file.bufferEnd;
    file.bufferStart = file.bufferEnd = 0;
    return unread ? SystemSeek(file.handle, file.position) : kIoOk;
}

}  // namespace

void AttachHandle(File& file, FileHandle handle, std::string_view path, bool writing) {
    file.handle = handle;
    file.path = FilePath{path};
    file.position = 0;
    file.bufferStart = file.bufferEnd = 0;
    file.writing = writing;
    file.writeBackFrom = 0;
}

IoResult OpenFile(File& file, std::string_view name, FileAccess access) {
    const FilePath path = ResolveName(name);
    FileHandle handle = kNoHandle;
    if (IoResult result = SystemOpen(path, access, handle)) return result;
    AttachHandle(file, handle, path, false);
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
        std::size_t read = 0;
        if (IoResult result =
                SystemRead(file.handle, file.buffer.data(), file.buffer.size(), read)) {
            return result;
        }
        file.bufferStart = 0;
        file.bufferEnd = read;
    }
    const std::size_t available = file.bufferEnd - file.bufferStart;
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
        const std::size_t room = blockEnd - file.bufferEnd;
        const std::size_t part = count < room ? count : room;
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
    if (IoResult result = SystemSeek(file.handle, position)) return result;
    file.position = position;
    return kIoOk;
}

IoResult FileSize(File& file, std::uint64_t& size) {
    if (!IsOpen(file)) return kIoNotOpen;
    if (IoResult result = FlushFile(file)) return result;
    return SystemSize(file.handle, size);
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
    const IoResult closed = SystemClose(file.handle);
    if (result == kIoOk) result = closed;
    file.handle = kNoHandle;
    file.bufferStart = file.bufferEnd = 0;
    return result;
}

void AbandonFile(File& file) {
    if (!IsOpen(file)) return;
    SystemClose(file.handle);
    file.handle = kNoHandle;
    file.bufferStart = file.bufferEnd = 0;
}

std::int64_t FileSizeOf(std::string_view name, IoResult& unchecked) {
    unchecked = kIoOk;
    FileHandle handle = kNoHandle;
    if (SystemOpen(ResolveName(name), FileAccess::kReadFile, handle) != kIoOk) return -1;
    std::uint64_t size = 0;
    unchecked = SystemSize(handle, size);
    const IoResult closed = SystemClose(handle);
    if (unchecked == kIoOk) unchecked = closed;
    return static_cast<std::int64_t>(size);
}

}  // namespace quilmet::console
