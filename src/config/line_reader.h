// Reading QUILMET.CFG line by line, as a DOS text file is read, and as Unix
// editors write it.
//
// A line ends at a carriage return or a line feed; a line feed right after a
// carriage return belongs to that line end (CR LF is one end, LF CR two). The
// DOS run time took a lone line feed for an ordinary character, which read a
// file saved with Unix line ends as one line and silently ignored its keys.
// The file ends
// at its physical end or at the first Ctrl-Z, and nothing behind a Ctrl-Z is
// read. A line keeps its first 128 characters; the rest of it is skipped.
//
// The reader works on any byte source with
//     console::IoResult Read(std::uint8_t* into, std::size_t count, std::size_t& got)
// (got is 0 only at the end), so that line splitting can be shown on plain
// byte strings; `FileSource` is the one the exporter uses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/file_io.h"
#include "console/text.h"

namespace quilmet::config {

inline constexpr std::size_t kLineLength = 128;
using ConfigLine = console::BoundedText<kLineLength>;

inline constexpr std::uint8_t kCarriageReturn = 0x0D;
inline constexpr std::uint8_t kLineFeed = 0x0A;
inline constexpr std::uint8_t kCtrlZ = 0x1A;

// An open file read from its current position through the file layer.
struct FileSource {
    console::File* file;
    console::IoResult Read(std::uint8_t* into, std::size_t count, std::size_t& got) {
        return console::ReadSome(*file, into, count, got);
    }
};

template <typename Source>
struct LineReader {
    Source source;
    std::uint8_t ahead = 0;  // a byte looked at and not yet taken
    bool hasAhead = false;
    bool physicalEnd = false;  // the source has nothing more
};

namespace detail {

// Looks at the next byte without taking it; `have` is false at the
// physical end. The source is not asked again once it has ended.
template <typename Source>
console::IoResult Peek(LineReader<Source>& reader, bool& have) {
    if (!reader.hasAhead && !reader.physicalEnd) {
        std::size_t got = 0;
        if (console::IoResult result = reader.source.Read(&reader.ahead, 1, got)) {
            have = false;
            return result;
        }
        reader.hasAhead = got == 1;
        reader.physicalEnd = got == 0;
    }
    have = reader.hasAhead;
    return console::kIoOk;
}

// True when the byte ahead is the end of the file's text (or there is none).
template <typename Source>
console::IoResult PeekText(LineReader<Source>& reader, bool& have) {
    if (console::IoResult result = Peek(reader, have)) return result;
    if (have && reader.ahead == kCtrlZ) have = false;
    return console::kIoOk;
}

}  // namespace detail

// The end-of-file test: the physical end, or a Ctrl-Z as the next byte.
template <typename Source>
console::IoResult AtTextEnd(LineReader<Source>& reader, bool& atEnd) {
    bool have = false;
    console::IoResult result = detail::PeekText(reader, have);
    atEnd = !have;
    return result;
}

// Reads one line into `line` (its first 128 characters) and takes its end:
// a line feed, or a carriage return and a line feed right behind it. At the
// end of the text the line read so far is the last one.
template <typename Source>
console::IoResult ReadConfigLine(LineReader<Source>& reader, ConfigLine& line) {
    line.Clear();
    for (;;) {
        bool have = false;
        if (console::IoResult result = detail::PeekText(reader, have)) return result;
        if (!have) return console::kIoOk;
        const std::uint8_t byte = reader.ahead;
        reader.hasAhead = false;
        if (byte == kLineFeed) return console::kIoOk;
        if (byte == kCarriageReturn) {
            if (console::IoResult result = detail::Peek(reader, have)) return result;
            if (have && reader.ahead == kLineFeed) reader.hasAhead = false;
            return console::kIoOk;
        }
        line.Append(static_cast<char>(byte));  // beyond 128 characters: dropped
    }
}

}  // namespace quilmet::config
