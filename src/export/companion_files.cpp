#include "export/companion_files.h"

#include "console/console.h"
#include "console/text_helpers.h"
#include "convert/dbf_record.h"
#include "dbase/code_pages.h"
#include "dbase/dbf_format.h"
#include "dbase/output_table.h"
#include "export/fatal_error.h"
#include "export/run.h"

namespace quilmet::run {

namespace {

constexpr std::size_t kCsv = 0;
constexpr std::size_t kJson = 1;

// A size to start the writer thread by: the lines' size is known only once
// they are written, but a board of more than a few thousand users always
// makes more than the thread's threshold.
constexpr std::uint64_t kLeastLineBytes = 400;

bool IsOn(const CompanionFile& companion) { return !companion.name.Empty(); }

void CheckCompanionIo(Run& run, console::IoResult result, std::string_view name) {
    if (result != console::kIoOk) WrittenFileError(run, static_cast<std::uint8_t>(result), name);
}

// The page the table is marked with; page 437, the PC's own, for a
// template marked with none of the table's pages.
std::uint16_t TablePage(const Run& run) {
    const std::uint16_t page = dbase::CodePageOf(run.output.languageDriver);
    return page == 0 ? 437 : page;
}

}  // namespace

void SettleCompanions(Run& run) {
    Companions& companions = run.companions;
    const config::CompanionKeys& options = companions.options;
    const config::CompanionKeys& keys = companions.keys;
    CompanionFile& csv = companions.files[kCsv];
    CompanionFile& json = companions.files[kJson];
    csv.form = convert::CompanionForm::kCsv;
    json.form = convert::CompanionForm::kJsonLines;
    csv.fromCommandLine = !options.csvFile.Empty();
    json.fromCommandLine = !options.jsonFile.Empty();
    csv.name = csv.fromCommandLine ? options.csvFile : keys.csvFile;
    json.name = json.fromCommandLine ? options.jsonFile : keys.jsonFile;
    companions.withPasswords = companions.optionPasswords || keys.exportPasswords;
    companions.on = IsOn(csv) || IsOn(json);
    companions.columns = convert::ColumnsOf(companions.withPasswords);
}

void PrepareCompanions(Run& run, bool checkOnly) {
    Companions& companions = run.companions;
    if (!companions.on) return;
    for (std::size_t i = 0; i < companions.files.size(); ++i) {
        CompanionFile& companion = companions.files[i];
        if (!IsOn(companion)) continue;
        const CompanionFile& other = companions.files[1 - i];
        // The table's target and the other companion's, besides the inputs.
        console::ProtectedInputs inputs = run.output.guard.inputs;
        const std::string_view table = run.output.replacement.target.data();
        inputs.names[inputs.count] = table;
        inputs.identities[inputs.count] =
            console::IdentityOfPath(table, inputs.absent[inputs.count]);
        ++inputs.count;
        if (IsOn(other)) {
            inputs.names[inputs.count] = other.name.View();
            inputs.identities[inputs.count] =
                console::IdentityOfPath(other.name, inputs.absent[inputs.count]);
            ++inputs.count;
        }
        const std::string_view name = companion.name;
        CheckCompanionIo(run, console::PrepareReplacement(name, inputs, companion.replacement),
                         name);
        companion.bytes = 0;
    }
    companions.lines = 0;
    if (checkOnly) return;
    for (CompanionFile& companion : companions.files) {
        if (!IsOn(companion)) continue;
        const std::string_view name = companion.name;
        CheckCompanionIo(
            run, console::CreateReplacement(companion.file, name, companion.replacement), name);
        CheckCompanionIo(run,
                         console::StartWriteBehind(
                             companion.file,
                             static_cast<std::uint64_t>(run.counters.userCount) * kLeastLineBytes),
                         name);
        convert::CompanionHeader(companion.form, companions.columns, companions.line);
        CheckCompanionIo(run,
                         console::WriteBytes(companion.file, companions.line.chars.data(),
                                             companions.line.length),
                         name);
        // As the table's header: a full disk is told before any record.
        CheckCompanionIo(run, console::FlushFile(companion.file), name);
        companion.bytes = companions.line.length;
    }
}

namespace {

// The lines of the record in the run's image, each companion's in turn;
// the plans are made from the first record.
template <typename Use>
void ForEachLine(Run& run, Use use) {
    Companions& companions = run.companions;
    for (CompanionFile& companion : companions.files) {
        if (!IsOn(companion)) continue;
        if (companions.lines == 0) {
            convert::PlanCompanionLines(companion.form, TablePage(run), companions.columns,
                                        run.dbfRecord.bytes.data(), companion.plan);
        }
        convert::FormatCompanionLine(companion.plan, run.dbfRecord.bytes.data(), companions.line);
        use(companion, companions.line);
        companion.bytes += companions.line.length;
    }
    ++companions.lines;
}

}  // namespace

void WriteCompanionLines(Run& run) {
    ForEachLine(run, [&run](CompanionFile& companion, const convert::CompanionLine& line) {
        CheckCompanionIo(run, console::WriteBytes(companion.file, line.chars.data(), line.length),
                         companion.name);
    });
}

void CountCompanionLines(Run& run) {
    // The record as the run lays it out: whole for the first user, then
    // only the user's own fields.
    if (run.companions.lines == 0) convert::LayOutRecord(run.entry, run.dbfRecord);
    convert::LayOutUserFields(run.entry, run.dbfRecord);
    ForEachLine(run, [](CompanionFile&, const convert::CompanionLine&) {});
}

namespace {

// The device of the directory a resolved path lies in; unknown when the
// system cannot tell.
console::FileIdentity DirectoryIdentity(std::string_view path) {
    console::DirectoryName directory;
    if (!console::DirectoryOfFile(path, directory)) return {};
    bool absent = false;
    return console::IdentityOfPath(directory.View(), absent);
}

bool OnOneDevice(const console::FileIdentity& one, const console::FileIdentity& other) {
    return one.known && other.known && one.device == other.device;
}

}  // namespace

void CheckRoomForCompanions(Run& run, std::uint64_t records) {
    Companions& companions = run.companions;
    if (!companions.on) return;
    // The table and the files beside it are written at once: where two of
    // them share a file system, it must hold both.
    const std::uint64_t tableBytes = dbase::kHeaderSize + records * convert::kDbfRecordSize + 1;
    const console::FileIdentity tableDirectory =
        DirectoryIdentity(run.output.replacement.target.data());
    for (CompanionFile& companion : companions.files) {
        if (!IsOn(companion)) continue;
        // CSV's header row besides the lines counted.
        convert::CompanionHeader(companion.form, companions.columns, companions.line);
        companion.bytes += companions.line.length;
    }
    for (std::size_t i = 0; i < companions.files.size(); ++i) {
        CompanionFile& companion = companions.files[i];
        if (!IsOn(companion)) continue;
        const console::FileIdentity directory =
            DirectoryIdentity(companion.replacement.target.data());
        std::uint64_t needed = companion.bytes;
        if (OnOneDevice(directory, tableDirectory)) needed += tableBytes;
        const CompanionFile& other = companions.files[1 - i];
        if (IsOn(other) &&
            OnOneDevice(directory, DirectoryIdentity(other.replacement.target.data()))) {
            needed += other.bytes;
        }
        CheckCompanionIo(run, console::RoomForReplacement(companion.replacement, needed),
                         companion.name);
    }
}

void SyncCompanions(Run& run) {
    for (CompanionFile& companion : run.companions.files) {
        if (IsOn(companion))
            CheckCompanionIo(run, console::SyncFile(companion.file), companion.name);
    }
}

void PlaceCompanions(Run& run) {
    // Synced already: the second sync finds nothing to write.
    for (CompanionFile& companion : run.companions.files) {
        if (!IsOn(companion)) continue;
        CheckCompanionIo(run, console::FinishReplacement(companion.file, companion.replacement),
                         companion.name);
    }
    for (CompanionFile& companion : run.companions.files) {
        if (!IsOn(companion)) continue;
        CheckCompanionIo(run, console::PlaceUndoably(companion.replacement), companion.name);
    }
}

void KeepCompanions(Run& run, EndNote& note) {
    if (!run.companions.on) return;
    for (CompanionFile& companion : run.companions.files) {
        if (!IsOn(companion)) continue;
        console::KeepPlacement(companion.replacement);
        if (run.console.errorsShowOnScreen) continue;
        note.Append("quilmet: wrote ");
        console::AppendEscaped(note, companion.name);
        note.Append(": ");
        note.Append(console::DecimalText(run.companions.lines));
        note.Append(companion.form == convert::CompanionForm::kCsv ? " users as CSV\n"
                                                                   : " users as JSON Lines\n");
    }
}

void DiscardCompanions(Run& run) {
    for (CompanionFile& companion : run.companions.files) {
        console::AbandonReplacement(companion.file, companion.replacement);
    }
}

}  // namespace quilmet::run
