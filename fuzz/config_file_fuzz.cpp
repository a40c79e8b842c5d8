// Fuzz target: a whole QUILMET.CFG read through the line reader and applied,
// its start (a byte-order mark, UTF-16) looked at first as a run does.
//
// The input is four control bytes, then the file: byte 0 drives the sizes
// of the short reads the source gives, bytes 1 and 2, when byte 1 has its
// top bit set, the position at which a read fails (byte 3 the result code,
// made non-zero). Checked: the same lines whatever the sizes of the reads,
// no line above 128 characters, no more lines than bytes, a read failure
// passed on whenever the reading needed the failed byte (and only its lines
// before it read), and the entry and record as the configuration may leave
// them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "config/config_line.h"
#include "config/line_reader.h"
#include "fuzz_checks.h"

namespace {

using namespace quilmet;

constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

// Bytes handed out as a file would: at most `count`, fewer when the read is
// short, 0 only at the end; at `failAt` and beyond, every read fails.
struct ChunkedSource {
    const std::uint8_t* bytes;
    std::size_t size;
    std::uint32_t state;       // 0: no short reads; else the sizes' generator
    std::size_t maxChunk = 1;  // when short: at most this many bytes a read
    std::size_t failAt = kNever;
    console::IoResult failure = 0;
    std::size_t* consumed;  // the bytes handed out, for the caller

    console::IoResult Read(std::uint8_t* into, std::size_t count, std::size_t& got) {
        got = 0;
        if (*consumed >= failAt) return failure;
        std::size_t limit = size - *consumed;
        if (failAt != kNever && failAt - *consumed < limit) limit = failAt - *consumed;
        if (state != 0) {
            state = state * 1103515245u + 12345u;
            const std::size_t chunk = 1 + (state >> 16) % maxChunk;
            if (chunk < limit) limit = chunk;
        }
        got = count < limit ? count : limit;
        std::memcpy(into, bytes + *consumed, got);
        *consumed += got;
        return console::kIoOk;
    }
};

struct Reading {
    std::vector<std::string> lines;
    console::IoResult error = console::kIoOk;
};

// The loop of ReadConfiguration: the end test, a line, its key applied.
Reading ReadAll(const ChunkedSource& source, std::size_t fileSize, convert::UserlogEntry& entry,
                convert::PrivMap& privMap) {
    Reading reading;
    convert::PrivLevels privLevels = convert::kDefaultPrivLevels;
    config::LineReader<ChunkedSource> reader{source};
    config::TextStart start = config::TextStart::kPlain;
    if ((reading.error = config::ReadTextStart(reader, start)) != console::kIoOk) return reading;
    const bool marked = fileSize >= 3 && std::memcmp(source.bytes, "\xEF\xBB\xBF", 3) == 0;
    fuzz::Check((start == config::TextStart::kUtf8Mark) == marked,
                "a byte-order mark missed or imagined");
    for (;;) {
        bool atEnd = true;
        if ((reading.error = config::AtTextEnd(reader, atEnd)) != console::kIoOk || atEnd) break;
        auto line = std::make_unique<config::ConfigLine>();
        if ((reading.error = config::ReadConfigLine(reader, *line)) != console::kIoOk) break;
        fuzz::Check(line->Length() <= config::kLineLength, "a line above 128 characters");
        reading.lines.emplace_back(line->View());
        fuzz::Check(reading.lines.size() <= fileSize + 1,
                    "more lines than bytes: the reader does not advance");
        config::ApplyConfigLine(line->View(), entry, privMap, privLevels);
    }
    return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint8_t control[4] = {};
    std::memcpy(control, data, size < 4 ? size : 4);
    const std::uint8_t* file = size > 4 ? data + 4 : data;
    const std::size_t fileSize = size > 4 ? size - 4 : 0;

    auto start = std::make_unique<convert::UserlogEntry>(fuzz::StartingEntry());
    const convert::DbfRecord startImage = fuzz::LayOut(*start);

    // The whole file at once, as asked; then one byte a read, which also
    // tells how far the reading must look.
    std::size_t wholeConsumed = 0, byteConsumed = 0, chunkConsumed = 0;
    auto entry = std::make_unique<convert::UserlogEntry>(*start);
    auto privMap = std::make_unique<convert::PrivMap>();
    const Reading whole =
        ReadAll({file, fileSize, 0, 1, kNever, 0, &wholeConsumed}, fileSize, *entry, *privMap);
    fuzz::Check(whole.error == console::kIoOk, "a read failed that cannot fail");
    const convert::DbfRecord image = fuzz::LayOut(*entry);
    fuzz::CheckRecord(image);
    fuzz::CheckConfigured(*start, *entry);
    fuzz::CheckOnlyConfiguredChanged(startImage, image);

    auto byteEntry = std::make_unique<convert::UserlogEntry>(*start);
    auto bytePrivMap = std::make_unique<convert::PrivMap>();
    const Reading byByte = ReadAll({file, fileSize, 1, 1, kNever, 0, &byteConsumed}, fileSize,
                                   *byteEntry, *bytePrivMap);
    fuzz::Check(byByte.lines == whole.lines, "one byte a read gives other lines");
    const std::size_t needed = byteConsumed;

    // Short reads of the fuzzed sizes, and a failure where asked for.
    ChunkedSource chunked{
        file, fileSize, 0x9E3779B9u ^ control[0], 1u + control[0] % 64u, kNever, 0, &chunkConsumed};
    if (control[1] & 0x80) {
        chunked.failAt = static_cast<std::size_t>(control[1] & 0x7F) << 8 | control[2];
        chunked.failure = static_cast<console::IoResult>(control[3] | 1);
    }
    auto chunkEntry = std::make_unique<convert::UserlogEntry>(*start);
    auto chunkPrivMap = std::make_unique<convert::PrivMap>();
    const Reading parts = ReadAll(chunked, fileSize, *chunkEntry, *chunkPrivMap);
    if (parts.error == console::kIoOk) {
        fuzz::Check(parts.lines == whole.lines, "short reads give other lines");
        fuzz::Check(chunked.failAt >= needed,
                    "a read failure needed by the reading was not passed on");
    } else {
        fuzz::Check(parts.error == chunked.failure, "a failure other than the source's");
        fuzz::Check(parts.lines.size() <= whole.lines.size() &&
                        std::equal(parts.lines.begin(), parts.lines.end(), whole.lines.begin()),
                    "the lines before a read failure are not the file's first lines");
    }
    return 0;
}
