#include "dbase/output_table.h"

#include <array>

#include "console/byte_order.h"
#include "console/text_helpers.h"
#include "dbase/blank_template.h"
#include "export/fatal_error.h"
#include "export/run.h"

namespace quilmet::dbase {

namespace {

// Opens the template and judges its length; the output is not touched yet.
void OpenTemplate(run::Run& run) {
    const std::string_view templateName = run.names.templateFileName;
    // Only read, so opened for reading only: a read-only template is fine.
    run::CheckIo(run,
                 console::OpenFile(run.templateFile, templateName, console::FileAccess::kReadFile),
                 templateName);
    std::uint64_t size = 0;
    run::CheckRuntimeIo(run, console::FileSize(run.templateFile, size));
    if (!TemplateLengthIsRight(size)) {
        run::FatalError(run, run::kTemplateLength, run::kExitBadTemplate,
                        console::DecimalText(size));
    }
}

// The header copy with the user count, from the template's first 4033 bytes;
// its last byte, the empty table's end-of-file mark, is never read.
HeaderCopy ReadTemplateHeader(run::Run& run) {
    HeaderBytes stored;
    run::CheckIo(run, console::ReadBytes(run.templateFile, stored.data(), stored.size()),
                 run.names.templateFileName);
    HeaderCopy header =
        CopyTemplateHeader(stored, static_cast<std::uint32_t>(run.counters.userCount));
    MarkCodePage(header.bytes, run.entry.codePage);
    run.output.templateSum = header.byteSum;
    run.output.languageDriver = header.bytes[kLanguageDriverOffset];
    return header;
}

void CloseTemplate(run::Run& run, const HeaderCopy& header) {
    run::CheckIo(run, console::CloseFile(run.templateFile), run.names.templateFileName);
    if (!header.sumIsRight) {
        run::FatalError(run, run::kTemplateSum, run::kExitBadTemplate,
                        console::IntToText(header.byteSum));
    }
}

}  // namespace

void GuardInputs(const run::Run& run, InputGuard& guard) {
    const run::SideFileNames side = run::SideFilesOf(run.userBase);
    console::ProtectedInputs& inputs = guard.inputs;
    inputs = console::ProtectedInputs{};
    inputs.identities[0] = console::IdentityOf(run.userBase.file);
    inputs.identities[1] = console::IdentityOf(run.templateFile);
    inputs.identities[2] = run.configIdentity;
    inputs.names[0] = run.userBase.name.View();
    inputs.names[1] = run.names.templateFileName.View();
    inputs.names[2] = run.names.configFileName.View();
    inputs.count = 3;
    for (std::size_t i = 0; i < side.count; ++i) {
        guard.sideNames[i] = side.names[i];
        inputs.names[inputs.count] = guard.sideNames[i].View();
        inputs.identities[inputs.count] =
            console::IdentityOfPath(guard.sideNames[i], inputs.absent[inputs.count]);
        ++inputs.count;
    }
}

namespace {

// Every question about USERLOG.DBF that can be asked before it is created:
// a table put where one of the run's inputs is (USERLOG.DBF a link to
// USER.BBS) would destroy it, and a read-only table, or a directory that
// cannot take a new one, refuses the run.
void PrepareTarget(run::Run& run) {
    const std::string_view outputName = run.names.outputFileName;
    GuardInputs(run, run.output.guard);
    run::CheckIo(
        run,
        console::PrepareReplacement(outputName, run.output.guard.inputs, run.output.replacement),
        outputName);
}

}  // namespace

void PrepareOutput(run::Run& run) {
    const std::string_view outputName = run.names.outputFileName;
    OpenTemplate(run);
    PrepareTarget(run);
    run::CheckIo(run,
                 console::CreateReplacement(run.output.file, outputName, run.output.replacement),
                 outputName);
    // The records of a large table are sent on by a writer thread while the
    // next ones are made.
    const std::uint64_t tableSize =
        kHeaderSize + static_cast<std::uint64_t>(run.counters.userCount) * convert::kDbfRecordSize;
    run::CheckIo(run, console::StartWriteBehind(run.output.file, tableSize), outputName);
    const HeaderCopy header = ReadTemplateHeader(run);
    run::CheckIo(run,
                 console::WriteBytes(run.output.file, header.bytes.data(), header.bytes.size()),
                 outputName);
    // The header goes to disk now, so that a full disk is reported here,
    // before the checksum test and before any record, as an unbuffered
    // write would be.
    run::CheckIo(run, console::FlushFile(run.output.file), outputName);
    CloseTemplate(run, header);
}

void CheckOutputPreparation(run::Run& run) {
    OpenTemplate(run);
    PrepareTarget(run);
    CloseTemplate(run, ReadTemplateHeader(run));
}

void CheckRoomForTable(run::Run& run, std::uint64_t records) {
    const std::uint64_t bytes = kHeaderSize + records * convert::kDbfRecordSize + 1;
    run::CheckIo(run, console::RoomForReplacement(run.output.replacement, bytes),
                 run.names.outputFileName);
}

void WriteEndMarker(run::Run& run) {
    const std::string_view outputName = run.names.outputFileName;
    std::uint64_t length = 0;
    run::CheckIo(run, console::FileSize(run.output.file, length), outputName);
    run::CheckIo(run, console::WriteBytes(run.output.file, &kEndOfFile, 1), outputName);

    std::array<std::uint8_t, 4> count{};
    console::WriteLe32(count.data(), RecordsInTable(length));
    run::CheckIo(run, console::SeekFile(run.output.file, kRecordCountOffset), outputName);
    run::CheckIo(run, console::WriteBytes(run.output.file, count.data(), count.size()), outputName);
}

console::IoResult CloseOutput(OutputTable& output) {
    return console::CommitReplacement(output.file, output.replacement);
}

console::IoResult FinishOutput(OutputTable& output) {
    return console::FinishReplacement(output.file, output.replacement);
}

console::IoResult PlaceOutput(OutputTable& output) {
    return console::PlaceReplacement(output.replacement);
}

void DiscardOutput(OutputTable& output) {
    console::AbandonReplacement(output.file, output.replacement);
}

}  // namespace quilmet::dbase
