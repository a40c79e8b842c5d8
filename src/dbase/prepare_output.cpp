/*
 * Builds the table's frame around the records: a header copied from the template first, the
 * closing byte and the final record count last. PrepareOutput adds each header byte it copies to
 * run.output.templateSum, which must be zero beforehand. WriteEndMarker belongs after the last
 * record, and CloseOutput after that, to commit the replacement. A failure on the way ends in
 * EndRun, which discards the unfinished table.
 */
#include "dbase/prepare_output.h"

#include <array>
#include <charconv>

#include "console/file_io.h"
#include "console/text_helpers.h"
#include "convert/dbf_record.h"
#include "dbase/output_file.h"
#include "dbase/template_sum.h"
#include "export/fatal_error.h"
#include "export/run.h"

namespace quilmet::dbase {

namespace {

// The header is copied as one block of 133 bytes, then 39 blocks of 100.
constexpr std::size_t kFirstBlock = 133;
constexpr std::size_t kBlock = 100;
constexpr std::size_t kBlockCount = 39;
static_assert(kFirstBlock + kBlockCount * kBlock == kHeaderSize);

constexpr std::uint8_t kEndOfFile = 0x1A;

// Least significant byte first, whatever the machine's own byte order: 1000 (0x3E8) becomes E8 03
// 00 00.
void PutCount(std::uint8_t* at, std::uint32_t count) {
    at[0] = static_cast<std::uint8_t>(count & 0xFF);
    at[1] = static_cast<std::uint8_t>((count >> 8) & 0xFF);
    at[2] = static_cast<std::uint8_t>((count >> 16) & 0xFF);
    at[3] = static_cast<std::uint8_t>(count >> 24);
}

std::uint8_t Low8(console::IoResult result) { return static_cast<std::uint8_t>(result); }

// Sums the bytes as they come from the file, modulo 65536, carried on from call to call.
// PrepareOutput patches its buffer only afterwards, so the user count never enters the checksum.
void ReadTemplate(run::Run& run, std::uint8_t* into, std::size_t count) {
    if (console::IoResult result = console::ReadBytes(run.templateFile, into, count)) {
        run::ReportIoError(run, Low8(result), run.names.templateFileName);
    }
    for (std::size_t i = 0; i < count; ++i) {
        run.output.templateSum = static_cast<std::uint16_t>(run.output.templateSum + into[i]);
    }
}

void WriteOutput(run::Run& run, const std::uint8_t* from, std::size_t count) {
    if (console::IoResult result = console::WriteBytes(run.output.file, from, count)) {
        run::ReportIoError(run, Low8(result), run.names.outputFileName);
    }
}

// A size of any magnitude as decimal text.
console::BoundedText<20> SizeText(std::uint64_t size) {
    // The largest 64-bit value, 18446744073709551615, has exactly 20 digits, so the conversion
    // cannot run out of room.
    std::array<char, 20> digits{};
    auto end = std::to_chars(digits.data(), digits.data() + digits.size(), size).ptr;
    return console::BoundedText<20>{
        std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data()))};
}

}  // namespace

void PrepareOutput(run::Run& run) {
    // Opened read-write like every file of the DOS run time, though only read.
    if (console::IoResult result = console::OpenFile(run.templateFile, run.names.templateFileName,
                                                     console::FileAccess::kReadWrite)) {
        run::ReportIoError(run, Low8(result), run.names.templateFileName);
    }
    std::uint64_t size = 0;
    if (console::IoResult result = console::FileSize(run.templateFile, size)) {
        run::RuntimeErrorStop(run, result);
    }
    // Tested before BeginReplacement, so that a template of the wrong length stops the run with no
    // output begun.
    if (size != kTemplateSize) {
        run::FatalError(run, run::kTemplateLength, run::kExitBadTemplate, SizeText(size));
    }

    if (console::IoResult result = console::BeginReplacement(
            run.output.file, run.names.outputFileName, run.output.replacement)) {
        run::ReportIoError(run, Low8(result), run.names.outputFileName);
    }

    std::array<std::uint8_t, kFirstBlock> first{};
    ReadTemplate(run, first.data(), first.size());
    // A provisional count: CountUsers must have run, and its number includes users skipped later.
    // WriteEndMarker overwrites it.
    PutCount(first.data() + kRecordCountOffset, static_cast<std::uint32_t>(run.counters.userCount));
    WriteOutput(run, first.data(), first.size());
    for (std::size_t block = 0; block < kBlockCount; ++block) {
        std::array<std::uint8_t, kBlock> bytes{};
        ReadTemplate(run, bytes.data(), bytes.size());
        WriteOutput(run, bytes.data(), bytes.size());
    }
    // The template's last byte, its own end-of-file mark, is never read.

    // The header goes to disk now, so that a full disk is reported here,
    // before the checksum test and before any record, as an unbuffered
    // write would be.
    if (console::IoResult result = console::FlushFile(run.output.file)) {
        run::ReportIoError(run, Low8(result), run.names.outputFileName);
    }

    if (console::IoResult result = console::CloseFile(run.templateFile)) {
        run::ReportIoError(run, Low8(result), run.names.templateFileName);
    }
    // The header is already written here, but a wrong sum leaves no new table: FatalError ends in
    // EndRun, which discards the output.
    if (run.output.templateSum != kExpectedTemplateSum) {
        run::FatalError(run, run::kTemplateSum, run::kExitBadTemplate,
                        console::IntToText(run.output.templateSum));
    }
}

void WriteEndMarker(run::Run& run) {
    std::uint64_t length = 0;
    if (console::IoResult result = console::FileSize(run.output.file, length)) {
        run::ReportIoError(run, Low8(result), run.names.outputFileName);
    }
    // Written before the seek, while the position is still behind the last record; after it, the
    // byte would land in the header.
    WriteOutput(run, &kEndOfFile, 1);

    // Taken from the file's length, so skipped users drop out: of 10 users with 3 skipped, 7
    // replaces the earlier 10. The header must be there, as the unsigned subtraction would wrap
    // for a shorter file.
    const std::uint64_t records = (length - kHeaderSize) / convert::kDbfRecordSize;
    std::array<std::uint8_t, 4> count{};
    PutCount(count.data(), static_cast<std::uint32_t>(records));
    if (console::IoResult result = console::SeekFile(run.output.file, kRecordCountOffset)) {
        run::ReportIoError(run, Low8(result), run.names.outputFileName);
    }
    WriteOutput(run, count.data(), count.size());
}

// Hands the result back unreported; CloseFiles checks it, once the user file is closed.
console::IoResult CloseOutput(OutputFile& output) {
    return console::CommitReplacement(output.file, output.replacement);
}

}  // namespace quilmet::dbase
