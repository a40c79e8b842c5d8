// The fastest durable copy of a table's bytes, the benchmark's anchor:
//
//   durable_copy INPUT BYTES OUTPUT
//
// reads INPUT in 1 MiB blocks, then writes BYTES bytes in 512 KiB blocks to
// a new file beside OUTPUT, starting the disk write of every MiB as it goes
// (sync_file_range), makes it durable (fsync), renames it to OUTPUT, which
// must not exist, and makes the new name durable (fsync of the directory):
// what a run that reads a user file and replaces a table must do at least,
// done the fastest way this system offers. Linux only.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int Fail(const char* what, const std::string& name) {
    std::perror((std::string("durable_copy: ") + what + " " + name).c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: durable_copy INPUT BYTES OUTPUT\n");
        return 64;
    }
    const std::string input = argv[1], output = argv[3];
    const std::uint64_t bytes = std::strtoull(argv[2], nullptr, 10);
    constexpr std::size_t kReadBlock = std::size_t{1} << 20;
    constexpr std::size_t kWriteBlock = std::size_t{1} << 19;
    constexpr std::uint64_t kWriteBack = std::uint64_t{1} << 20;

    std::vector<char> block(kReadBlock);
    const int from = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return Fail("cannot open", input);
    for (ssize_t got; (got = ::read(from, block.data(), block.size())) != 0;) {
        if (got < 0) return Fail("cannot read", input);
    }
    ::close(from);

    const std::string temporary = output + ".copying";
    const int to = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (to < 0) return Fail("cannot create", temporary);
    std::uint64_t written = 0, writtenBack = 0;
    while (written < bytes) {
        const std::size_t part =
            bytes - written < kWriteBlock ? static_cast<std::size_t>(bytes - written) : kWriteBlock;
        if (::write(to, block.data(), part) != static_cast<ssize_t>(part)) {
            return Fail("cannot write", temporary);
        }
        written += part;
        if (written - writtenBack >= kWriteBack) {
            ::sync_file_range(to, static_cast<off_t>(writtenBack),
                              static_cast<off_t>(written - writtenBack), SYNC_FILE_RANGE_WRITE);
            writtenBack = written;
        }
    }
    if (::fsync(to) != 0 || ::close(to) != 0) return Fail("cannot sync", temporary);
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, output.c_str(), RENAME_NOREPLACE) != 0) {
        return Fail("cannot rename to", output);
    }
    const std::size_t slash = output.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : output.substr(0, slash + 1);
    const int handle = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0 || ::fsync(handle) != 0) return Fail("cannot sync", directory);
    ::close(handle);
    return 0;
}
