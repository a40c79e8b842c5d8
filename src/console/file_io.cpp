// The buffered file, the same on every platform, over the system's calls
// of file_system_calls.h.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "console/console.h"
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

}  // namespace

// The ring of a file written behind. Byte `p` of the file is laid out at
// ring[p % ringSize]; bytes from `sentTo` to `handedTo` are the writer's to
// send, and the caller may fill the ring up to `sentTo + ringSize`.
//
// The caller's members, the sender's and the shared ones lie in cache lines
// of their own, so that neither thread's writes take a line from the other.
struct WriteBehind {
    // The caller's, and read-only for the writer once it runs.
    alignas(64) FileHandle handle = kNoHandle;
    std::uint8_t* ring = nullptr;
    std::uint64_t ringSize = 0;
    std::thread writer;
    bool running = false;
    std::uint64_t roomTo = 0;  // the ring had room up to here when last looked at
    // The sender's: see StartWriteBack.
    alignas(64) std::uint64_t writeBackFrom = 0;
    alignas(64) std::mutex lock;
    std::condition_variable changed;
    // Under `lock` while the writer runs:
    std::uint64_t handedTo = 0;
    std::uint64_t sentTo = 0;
    bool draining = false;  // everything handed on is wanted sent, not only whole pairs
    // The caller waits for the writer to have sent this far.
    std::uint64_t callerWaitsFor = 0;
    bool callerWaits = false;
    IoResult error = kIoOk;  // the first failed write, kept for the caller
    bool syncAsked = false;  // once all is sent, the writer makes it durable
    bool synced = false;
    IoResult syncResult = kIoOk;
    bool stop = false;
    bool ended = false;               // the writer has left its loop
    WriteBehind* leftNext = nullptr;  // the next one left in a call, see EndWriteBehind
};

namespace {

// A block of the ring is sent once the file reaches a multiple of this
// size, so that every block after the first covers whole pages. Four
// blocks fit the ring: one being filled, the others on their way. A ring
// of 1 MiB, as large as a core's second-level cache on the machines
// measured, ran steadily at the speed of the durable copy; one of 1.5 MiB
// (three 512 KiB blocks) came out up to four times as slow in some runs.
constexpr std::uint64_t kBehindBlock = std::uint64_t{1} << 18;
constexpr std::uint64_t kRingTarget = 4 * kBehindBlock;
// A writer that has sent everything sleeps until two blocks wait, and then
// sends both: one wake-up every two blocks where the writer is the faster.
// Waking a sleeping thread costs the caller a system call, and on a virtual
// machine the wake-up of an idle processor.
constexpr std::uint64_t kWakeFor = 2 * kBehindBlock;
// A run that waits for room has handed on all but the block it fills: the
// writer must find enough waiting then to be woken.
static_assert(kRingTarget >= kWakeFor + kBehindBlock);

// The end of the block that file byte `position` lies in.
constexpr std::uint64_t BlockEnd(std::uint64_t position) {
    return (position / kBehindBlock + 1) * kBehindBlock;
}

// The write-back of a file written behind, by whoever sends its data.
void StartWriteBackBehind(WriteBehind& behind, std::uint64_t sentTo) {
    const std::uint64_t end = sentTo & ~(kWholePages - 1);
    if (end < behind.writeBackFrom + kWriteBackBlock) return;
    SystemStartWriteBack(behind.handle, behind.writeBackFrom, end);
    behind.writeBackFrom = end;
}

// Sends file bytes `from` to `to` out of the ring: the writer thread's work,
// or the caller's before the thread runs.
IoResult SendRange(WriteBehind& behind, std::uint64_t from, std::uint64_t to) {
    while (from < to) {
        const std::uint64_t offset = from % behind.ringSize;
        const std::uint64_t piece =
            to - from < behind.ringSize - offset ? to - from : behind.ringSize - offset;
        std::size_t written = 0;
        const IoResult result = SystemWrite(behind.handle, behind.ring + offset,
                                            static_cast<std::size_t>(piece), written);
        if (result != kIoOk) return result;
        if (written == 0) return kIoDiskFull;
        from += written;
    }
    StartWriteBackBehind(behind, to);
    return kIoOk;
}

void RunWriter(void* argument) {
    WriteBehind& behind = *static_cast<WriteBehind*>(argument);
    std::unique_lock<std::mutex> held(behind.lock);
    auto syncDue = [&] {
        return behind.syncAsked && !behind.synced && behind.handedTo == behind.sentTo;
    };
    auto workDue = [&] {
        return behind.handedTo > behind.sentTo &&
               (behind.draining || behind.handedTo - behind.sentTo >= kWakeFor);
    };
    for (;;) {
        // Awake, it sends whatever waits; only once all is sent does it
        // sleep again.
        if (behind.handedTo == behind.sentTo) {
            behind.draining = false;
            behind.changed.wait(held, [&] { return behind.stop || workDue() || syncDue(); });
        }
        if (behind.stop) {
            behind.ended = true;
            behind.changed.notify_all();
            return;
        }
        if (syncDue()) {
            held.unlock();
            const IoResult result = SystemSync(behind.handle);
            held.lock();
            behind.syncResult = result;
            behind.synced = true;
            behind.changed.notify_all();
            continue;
        }
        // One block at a time, as it was handed on, whatever has come
        // since: the same writes in every run of the same file.
        const std::uint64_t from = behind.sentTo;
        const std::uint64_t to =
            behind.handedTo < BlockEnd(from) ? behind.handedTo : BlockEnd(from);
        const bool failed = behind.error != kIoOk;
        held.unlock();
        // After a failure the rest is given up, but still counted as sent,
        // so that the caller never waits for it.
        const IoResult result = failed ? kIoOk : SendRange(behind, from, to);
        held.lock();
        if (result != kIoOk) behind.error = result;
        behind.sentTo = to;
        // Only a caller whose wait is over is woken: a wake-up is a system
        // call of the writer's.
        if (behind.callerWaits && behind.sentTo >= behind.callerWaitsFor) {
            behind.changed.notify_all();
        }
    }
}

// Hands the bytes before `to` on to be sent. The writer thread is started
// with the first full block; before that, and where no thread can start,
// the caller sends them itself.
IoResult HandOn(WriteBehind& behind, std::uint64_t to, bool blockFull) {
    if (!behind.running && blockFull) {
        behind.running = SystemStartHelperThread(behind.writer, RunWriter, &behind);
    }
    if (!behind.running) {
        const IoResult result =
            behind.error != kIoOk ? behind.error : SendRange(behind, behind.sentTo, to);
        if (result != kIoOk) behind.error = result;
        behind.sentTo = behind.handedTo = to;
        return result;
    }
    std::lock_guard<std::mutex> held(behind.lock);
    if (behind.error != kIoOk) return behind.error;
    behind.handedTo = to;
    if (!blockFull) behind.draining = true;
    if (behind.draining || behind.handedTo - behind.sentTo >= kWakeFor) behind.changed.notify_all();
    return kIoOk;
}

// The writer has every signal blocked, and a write of it may not return
// for as long as a stalled disk holds it: the caller waits for it in slices
// and looks for a stop request after each.
constexpr auto kWaitSlice = std::chrono::milliseconds(10);
// After a stop request the way out waits this long for the writer, then
// leaves it in its write: the process ends anyway.
constexpr auto kWriterGrace = std::chrono::milliseconds(200);

// Waits under `held` until `done` holds; false, with the wait given up,
// once a stop was requested.
template <typename Done>
bool WaitUnlessStopped(WriteBehind& behind, std::unique_lock<std::mutex>& held, Done done) {
    while (!behind.changed.wait_for(held, kWaitSlice, done)) {
        if (AbortSignalled()) return false;
    }
    return true;
}

// Waits until the ring has room for the file's bytes before `end`.
// The caller's own note of where the room ended when it last looked spares
// it the lock on almost every record.
IoResult WaitForRoom(WriteBehind& behind, std::uint64_t end) {
    if (!behind.running || end <= behind.roomTo) return kIoOk;
    std::unique_lock<std::mutex> held(behind.lock);
    // Woken for a block more than it needs where the writer has it: the
    // writer, the slower of the two then, wakes it every other block.
    const std::uint64_t more = end - behind.ringSize + kBehindBlock;
    behind.callerWaitsFor = more < behind.handedTo ? more : behind.handedTo;
    behind.callerWaits = true;
    const bool waited =
        WaitUnlessStopped(behind, held, [&] { return end <= behind.sentTo + behind.ringSize; });
    behind.callerWaits = false;
    if (!waited) return kIoStopped;
    behind.roomTo = behind.sentTo + behind.ringSize;
    return behind.error;
}

// Sends everything handed on and waits for it: afterwards the caller alone
// uses the handle.
IoResult SendAllBehind(File& file) {
    WriteBehind& behind = *file.behind;
    if (IoResult result = HandOn(behind, file.position, false)) return result;
    if (!behind.running) return kIoOk;
    std::unique_lock<std::mutex> held(behind.lock);
    behind.callerWaitsFor = behind.handedTo;
    behind.callerWaits = true;
    const bool waited =
        WaitUnlessStopped(behind, held, [&] { return behind.sentTo == behind.handedTo; });
    behind.callerWaits = false;
    if (!waited) return kIoStopped;
    return behind.error;
}

// Writing starts again at the file's position, after a seek or a read.
void RestartBehind(File& file) {
    WriteBehind& behind = *file.behind;
    std::lock_guard<std::mutex> held(behind.lock);
    behind.sentTo = behind.handedTo = file.position;
    behind.roomTo = file.position + behind.ringSize;
}

// The writer threads left in a write or a sync that did not return, with
// their rings.
WriteBehind* leftInACall = nullptr;

// Stops and joins the writer thread and gives the ring back. Once a stop
// is requested the writer is waited for kWriterGrace at most: one whose
// write or sync does not return is left in it, with its ring and the handle
// it writes to, and the answer is false. The handle must then stay open, or
// a file opened later could get its number.
bool EndWriteBehind(File& file) {
    WriteBehind* behind = file.behind;
    if (behind == nullptr) return true;
    if (behind->running) {
        std::unique_lock<std::mutex> held(behind->lock);
        behind->stop = true;
        behind->changed.notify_all();
        auto ended = [&] { return behind->ended; };
        if (!WaitUnlessStopped(*behind, held, ended) &&
            !behind->changed.wait_for(held, kWriterGrace, ended)) {
            // Kept where a leak check finds it: it is the writer's still.
            behind->leftNext = leftInACall;
            leftInACall = behind;
            file.behind = nullptr;
            return false;
        }
        held.unlock();
        behind->writer.join();
    }
    delete[] behind->ring;
    delete behind;
    file.behind = nullptr;
    return true;
}

// A writer started only for the sync has no ring.
bool InRing(const File& file) { return file.behind != nullptr && file.behind->ring != nullptr; }

// Copies into the ring at the file's position, handing each full block on:
// the buffer's collected bytes, a buffer at a time.
IoResult WriteBehindBytes(File& file, const std::uint8_t* bytes, std::size_t count) {
    WriteBehind& behind = *file.behind;
    while (count > 0) {
        const std::uint64_t blockEnd = BlockEnd(file.position);
        const std::uint64_t offset = file.position % behind.ringSize;
        std::uint64_t part = count;
        if (part > blockEnd - file.position) part = blockEnd - file.position;
        if (part > behind.ringSize - offset) part = behind.ringSize - offset;
        if (IoResult result = WaitForRoom(behind, file.position + part)) return result;
        std::memcpy(behind.ring + offset, bytes, static_cast<std::size_t>(part));
        file.position += part;
        bytes += part;
        count -= static_cast<std::size_t>(part);
        if (file.position == blockEnd) {
            if (IoResult result = HandOn(behind, blockEnd, true)) return result;
        }
    }
    return kIoOk;
}

// Moves the bytes collected in the buffer into the ring, at the file's
// position, in one copy: copied there record by record, the run would write
// each cache line of the ring that the writer's last send read, line by
// line, which costs the most where the two threads run on distant cores.
IoResult MoveBufferIntoRing(File& file) {
    const std::size_t collected = file.bufferEnd;
    file.bufferStart = file.bufferEnd = 0;
    file.position -= collected;
    return WriteBehindBytes(file, file.buffer.data(), collected);
}

IoResult SendPending(File& file) {
    if (InRing(file)) {
        if (IoResult result = MoveBufferIntoRing(file)) return result;
        return SendAllBehind(file);
    }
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

IoResult BeginWriting(File& file) {
    if (file.writing) return kIoOk;
    if (IoResult result = StopReading(file)) return result;
    file.writing = true;
    if (InRing(file)) RestartBehind(file);
    return kIoOk;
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
    if (IoResult result = BeginWriting(file)) return result;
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
            if (IoResult result = InRing(file) ? MoveBufferIntoRing(file) : SendPending(file)) {
                return result;
            }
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
    if (file.writing && InRing(file)) RestartBehind(file);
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
    // A writer left in its write after a stop keeps the handle open.
    const IoResult closed = EndWriteBehind(file) ? SystemClose(file.handle) : kIoStopped;
    if (result == kIoOk) result = closed;
    file.handle = kNoHandle;
    file.bufferStart = file.bufferEnd = 0;
    return result;
}

void AbandonFile(File& file) {
    if (!IsOpen(file)) return;
    if (EndWriteBehind(file)) SystemClose(file.handle);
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

IoResult SyncFile(File& file) {
    if (!IsOpen(file)) return kIoNotOpen;
    if (IoResult result = FlushFile(file)) return result;
    if (file.behind == nullptr) {
        // A writer of its own, without a ring, so that a sync that does not
        // return can be left to it as a held write is.
        auto* behind = new (std::nothrow) WriteBehind;
        if (behind != nullptr) {
            behind->handle = file.handle;
            behind->running = SystemStartHelperThread(behind->writer, RunWriter, behind);
            if (behind->running) {
                file.behind = behind;
            } else {
                delete behind;
            }
        }
    }
    if (file.behind == nullptr || !file.behind->running) return SystemSync(file.handle);
    WriteBehind& behind = *file.behind;
    std::unique_lock<std::mutex> held(behind.lock);
    behind.syncAsked = true;
    behind.synced = false;
    behind.changed.notify_all();
    if (!WaitUnlessStopped(behind, held, [&] { return behind.synced; })) return kIoStopped;
    behind.syncAsked = false;
    return behind.syncResult;
}

IoResult StartWriteBehind(File& file, std::uint64_t expectedSize) {
    if (!IsOpen(file)) return kIoNotOpen;
#ifdef QUILMET_NO_WRITE_BEHIND
    // The single-threaded build, the benchmark's measure of what the
    // writer thread costs and saves.
    return kIoOk;
#endif
    if (file.behind != nullptr || expectedSize < kWriteBehindFrom) return kIoOk;
    if (IoResult result = FlushFile(file)) return result;
    auto* behind = new (std::nothrow) WriteBehind;
    if (behind == nullptr) return kIoOk;
    behind->ringSize = kRingTarget;
    behind->ring = new (std::nothrow) std::uint8_t[behind->ringSize];
    if (behind->ring == nullptr) {
        delete behind;
        return kIoOk;
    }
    behind->handle = file.handle;
    behind->writeBackFrom = file.writeBackFrom;
    file.behind = behind;
    RestartBehind(file);
    return kIoOk;
}

}  // namespace quilmet::console
