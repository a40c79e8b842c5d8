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
// A UTF-8 byte-order mark that opens the file is no part of line 1.
//
// The reader works on any byte source with
//     console::IoResult Read(std::uint8_t* into, std::size_t count, std::size_t& got)
// (got is 0 only at the end), so that line splitting can be shown on plain
// byte strings; `FileSource` is the one the exporter uses.
#pragma once

#include <array>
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
    // Bytes looked at and not yet taken: one, or the first three of the file.
    std::array<std::uint8_t, 3> ahead{};
    std::uint8_t aheadAt = 0;
    std::uint8_t aheadEnd = 0;
    bool physicalEnd = false;  // the source has nothing more
};

// How the file's first bytes mark its text.
enum class TextStart : std::uint8_t {
    kPlain,
    kUtf8Mark,  // EF BB BF, which Windows editors put first: skipped
    kUtf16,     // FF FE or FE FF: UTF-16, read byte by byte as any other file
};

namespace detail {

// Appends one byte from the source to the bytes ahead; at the physical end
// nothing. The source is not asked again once it has ended.
template <typename Source>
console::IoResult Fetch(LineReader<Source>& reader) {
    if (reader.physicalEnd) return console::kIoOk;
    std::size_t got = 0;
    if (console::IoResult result = reader.source.Read(&reader.ahead[reader.aheadEnd], 1, got)) {
        return result;
    }
    if (got == 0) reader.physicalEnd = true;
    reader.aheadEnd = static_cast<std::uint8_t>(reader.aheadEnd + got);
    return console::kIoOk;
}

// Looks at the next byte without taking it; `have` is false at the
// physical end.
template <typename Source>
console::IoResult Peek(LineReader<Source>& reader, bool& have) {
    if (reader.aheadAt == reader.aheadEnd) {
        reader.aheadAt = reader.aheadEnd = 0;
        if (console::IoResult result = Fetch(reader)) {
            have = false;
            return result;
        }
    }
    have = reader.aheadAt < reader.aheadEnd;
    return console::kIoOk;
}

template <typename Source>
std::uint8_t Ahead(const LineReader<Source>& reader) {
    return reader.ahead[reader.aheadAt];
}

template <typename Source>
void Take(LineReader<Source>& reader) {
    ++reader.aheadAt;
}

// True when the byte ahead is the end of the file's text (or there is none).
template <typename Source>
console::IoResult PeekText(LineReader<Source>& reader, bool& have) {
    if (console::IoResult result = Peek(reader, have)) return result;
    if (have && Ahead(reader) == kCtrlZ) have = false;
    return console::kIoOk;
}

}  // namespace detail

// The first look at a new reader's file, before any line: a UTF-8
// byte-order mark there is skipped (anywhere else it is three ordinary
// characters), and UTF-16 is recognised, though read as any bytes are.
template <typename Source>
console::IoResult ReadTextStart(LineReader<Source>& reader, TextStart& start) {
    start = TextStart::kPlain;
    while (reader.aheadEnd < reader.ahead.size() && !reader.physicalEnd) {
        if (console::IoResult result = detail::Fetch(reader)) return result;
    }
    const auto& b = reader.ahead;
    if (reader.aheadEnd == 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        reader.aheadAt = 3;
        start = TextStart::kUtf8Mark;
    } else if (reader.aheadEnd >= 2 &&
               ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        start = TextStart::kUtf16;
    }
    return console::kIoOk;
}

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
        const std::uint8_t byte = detail::Ahead(reader);
        detail::Take(reader);
        if (byte == kLineFeed) return console::kIoOk;
        if (byte == kCarriageReturn) {
            if (console::IoResult result = detail::Peek(reader, have)) return result;
            if (have && detail::Ahead(reader) == kLineFeed) detail::Take(reader);
            return console::kIoOk;
        }
        line.Append(static_cast<char>(byte));  // beyond 128 characters: dropped
    }
}

}  // namespace quilmet::config
