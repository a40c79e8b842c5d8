#include "dbase/output_table.h"

#include <array>

#include "console/byte_order.h"
#include "console/text_helpers.h"
#include "dbase/blank_template.h"
#include "export/fatal_error.h"
#include "export/run.h"

namespace quilmet::dbase {

void PrepareOutput(run::Run& run) {
    const std::string_view templateName = run.names.templateFileName;
    const std::string_view outputName = run.names.outputFileName;

    // Opened read-write like every file of the DOS run time, though only read.
    run::CheckIo(run,
                 console::OpenFile(run.templateFile, templateName, console::FileAccess::kReadWrite),
                 templateName);
    std::uint64_t size = 0;
    run::CheckRuntimeIo(run, console::FileSize(run.templateFile, size));
    if (!TemplateLengthIsRight(size)) {
        run::FatalError(run, run::kTemplateLength, run::kExitBadTemplate,
                        console::DecimalText(size));
    }

    // A table put where one of the run's inputs is (USERLOG.DBF a link to
    // USER.BBS) would destroy it.
    for (const std::string_view input :
         {run.names.userFileName.View(), templateName, run.names.configFileName.View()}) {
        if (console::SameFile(outputName, input)) {
            run::ReportIoError(run, console::kIoAccessDenied, outputName);
        }
    }
    run::CheckIo(run, console::BeginReplacement(run.output.file, outputName, run.output.replacement),
                 outputName);
    // The template's last byte, its own end-of-file mark, is never read.
    HeaderBytes stored;
    run::CheckIo(run, console::ReadBytes(run.templateFile, stored.data(), stored.size()),
                 templateName);
    const HeaderCopy header =
        CopyTemplateHeader(stored, static_cast<std::uint32_t>(run.counters.userCount));
    run.output.templateSum = header.byteSum;
    run::CheckIo(run, console::WriteBytes(run.output.file, header.bytes.data(), header.bytes.size()),
                 outputName);
    // The header goes to disk now, so that a full disk is reported here,
    // before the checksum test and before any record, as an unbuffered
    // write would be.
    run::CheckIo(run, console::FlushFile(run.output.file), outputName);

    run::CheckIo(run, console::CloseFile(run.templateFile), templateName);
    if (!header.sumIsRight) {
        run::FatalError(run, run::kTemplateSum, run::kExitBadTemplate,
                        console::IntToText(header.byteSum));
    }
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

void DiscardOutput(OutputTable& output) {
    console::AbandonReplacement(output.file, output.replacement);
}

}  // namespace quilmet::dbase
