#include "export/user_base.h"

#include <array>
#include <cstdint>

#include "console/console.h"
#include "console/file_io.h"
#include "console/text_helpers.h"
#include "console/user_database.h"
#include "convert/user_db_row.h"
#include "export/fatal_error.h"
#include "export/run.h"

namespace quilmet::run {

namespace {

using console::DatabaseFault;
using console::DatabaseStatus;

constexpr std::string_view kDatabaseName = "user.db";

using Message = console::BoundedText<60>;

// The file's name, as a file error's message has it (at most 20
// characters: a longer path is named by its last part), then the words.
Message Named(std::string_view fileName, std::string_view words, std::string_view more = {}) {
    constexpr std::size_t kNameLength = 20;
    if (const std::size_t slash = fileName.rfind('/');
        fileName.size() > kNameLength && slash != std::string_view::npos) {
        fileName.remove_prefix(slash + 1);
    }
    Message text{console::BoundedText<kNameLength>{fileName}};
    text.Append(": ");
    text.Append(words);
    text.Append(more);
    return text;
}

void CheckDatabase(Run& run, const DatabaseStatus& status) {
    if (status.fault == DatabaseFault::kNone) return;
    // A stop asked for while a writer's lock was waited for ends the wait.
    if (console::AbortSignalled()) OperatorAbort(run);
    // The disk's failure to read the file is told as for any user file.
    if (status.fault == DatabaseFault::kReadError) {
        ReportIoError(run, static_cast<std::uint8_t>(status.detail), run.names.userFileName);
    }
    FatalError(run, kFileError, kExitFileError, DatabaseMessage(run.names.userFileName, status));
}

}  // namespace

void ChooseUserFile(Run& run) {
    if (!run.configuredUserFile.Empty()) {
        run.names.userFileName = run.configuredUserFile;
        return;
    }
    // Any letter case; of several, the smallest name in byte order.
    if (!console::FileExists(run.names.userFileName) && console::FileExists(kDatabaseName)) {
        run.names.userFileName = console::SmallestCaseVariant(kDatabaseName);
    }
}

bool OpenUserDatabaseIfOne(Run& run) {
    std::array<std::uint8_t, console::kSqliteHeaderRead> header{};
    std::size_t got = 0;
    for (std::size_t more = 1; more != 0 && got < header.size(); got += more) {
        CheckIo(run,
                console::ReadSome(run.userFile, header.data() + got, header.size() - got, more),
                run.names.userFileName);
    }
    // A file this small is no database.
    const bool database = got == header.size() &&
                          std::string_view(reinterpret_cast<const char*>(header.data()),
                                           console::kSqliteHeader.size()) == console::kSqliteHeader;
    if (!database) {
        CheckIo(run, console::SeekFile(run.userFile, 0), run.names.userFileName);
        return false;
    }
    run.userBaseIsDatabase = true;
    run.userLayout = convert::UserLayout::kMaximus3;
    CheckDatabase(run,
                  console::OpenUserDatabase(run.userDatabase, run.names.userFileName,
                                            console::HeaderInWalMode(header.data()), run.userFile));
    // Counted as whole records are: more than 2^31 - 1 rows stop there.
    run.counters.userCount = run.userDatabase.users > INT32_MAX
                                 ? INT32_MAX
                                 : static_cast<std::int32_t>(run.userDatabase.users);
    return true;
}

console::BoundedText<60> DatabaseMessage(std::string_view fileName,
                                         const console::DatabaseStatus& status) {
    switch (status.fault) {
        case DatabaseFault::kNone: break;
        case DatabaseFault::kNotSupported:
            return Named(fileName, "a database; this build reads USER.BBS only");
        case DatabaseFault::kCannotOpen: return Named(fileName, "the database cannot be opened");
        case DatabaseFault::kLocked: {
            // The bound in whole seconds, a part of one counted as one.
            constexpr int kSecond = 1000;
            const int seconds = (console::UserDatabaseWaitMs() + kSecond - 1) / kSecond;
            console::BoundedText<40> words{"locked by a writer for "};
            words.Append(console::IntToText(seconds));
            words.Append(" s");
            return Named(fileName, words);
        }
        case DatabaseFault::kCorrupt: return Named(fileName, "corrupt or truncated database");
        case DatabaseFault::kNoUsersTable:
            return Named(fileName, "no table users: not Maximus NG's");
        case DatabaseFault::kUnknownVersion:
            return Named(fileName, "unknown schema version ",
                         console::IntToText(static_cast<std::int32_t>(status.detail)));
        case DatabaseFault::kMissingColumn:
            return Named(fileName, "users has no column ", status.column);
        case DatabaseFault::kChangedDuring:
            return Named(fileName, "written during the read; run again");
        case DatabaseFault::kSideNotRegular:
            return Named(fileName, status.column, " beside it is no regular file");
        case DatabaseFault::kSideUnknown:
            return Named(fileName, status.column, " beside it cannot be looked up");
        case DatabaseFault::kSideUnpaired:
            return Named(
                fileName, status.column,
                status.column == "-wal" ? " beside it but no -shm" : " beside it but no -wal");
        case DatabaseFault::kCannotLock: return Named(fileName, "the read lock cannot be taken");
        case DatabaseFault::kUsersIsView: return Named(fileName, "users is a view");
        case DatabaseFault::kUsersIsVirtual: return Named(fileName, "users is a virtual table");
        case DatabaseFault::kNotPlainColumn:
            return Named(fileName, "users has a generated column ", status.column);
        case DatabaseFault::kBeyondLimits:
            return Named(fileName, "too large a value or too costly a read");
        case DatabaseFault::kReadError: break;
        case DatabaseFault::kOther: break;
    }
    return Named(fileName, "the database cannot be read");
}

console::BoundedText<60> RowMessage(std::string_view fileName, std::int64_t id,
                                    const convert::RowVerdict& verdict) {
    console::BoundedText<40> what{"id "};
    if (id < 0) what.Append("-");
    what.Append(console::DecimalText(id < 0 ? 0 - static_cast<std::uint64_t>(id)
                                            : static_cast<std::uint64_t>(id)));
    what.Append(": ");
    what.Append(convert::RowFaultText(verdict.fault));
    what.Append(" ");
    what.Append(convert::UserDbColumnAt(verdict.column).name);
    return Named(fileName, what);
}

bool ReadDatabaseUser(Run& run) {
    bool got = false;
    CheckDatabase(run, console::NextUserRow(run.userDatabase, run.userDbRow, got));
    if (!got) return false;
    const convert::RowVerdict verdict = convert::BuildUserRecord(run.userDbRow, run.userRecord);
    if (verdict.fault != convert::RowFault::kNone) {
        FatalError(run, kFileError, kExitFileError,
                   RowMessage(run.names.userFileName, run.userDbRow.id, verdict));
    }
    return true;
}

void FinishDatabaseRead(Run& run) {
    CheckDatabase(run, console::FinishUserDatabase(run.userDatabase));
}

console::Text DatabaseKindText(const Run& run) {
    console::Text kind{"SQLite database of Maximus NG, schema version "};
    kind.Append(console::IntToText(run.userDatabase.schemaVersion));
    return kind;
}

}  // namespace quilmet::run
