#include "export/user_base.h"

#include <array>
#include <cstdint>

#include "console/console.h"
#include "console/file_io.h"
#include "console/text_helpers.h"
#include "console/user_database.h"
#include "convert/user_db_row.h"
#include "convert/user_record.h"
#include "export/check_sequence.h"
#include "export/fatal_error.h"
#include "export/run.h"

namespace quilmet::run {

namespace {

using console::DatabaseFault;
using console::DatabaseStatus;

constexpr std::string_view kDatabaseName = "user.db";
constexpr std::string_view kHotJournalAdvice = "; let the board open it once, then run again";

using Message = console::BoundedText<60>;

// The file's name, as a file error's message has it (at most 20
// characters: a longer path is named by its last part), then the words.
Message Named(std::string_view fileName, std::string_view words, std::string_view more = {}) {
    Message text{console::BoundedText<kShownNameLength>{ShownFileName(fileName)}};
    text.Append(": ");
    text.Append(words);
    text.Append(more);
    return text;
}

void CheckDatabase(Run& run, const DatabaseStatus& status) {
    if (status.fault == DatabaseFault::kNone) return;
    // A wait for a writer's lock, given up for a stop.
    if (status.fault == DatabaseFault::kStopped) OperatorAbort(run);
    // The disk's failure to read the file is told as for any user file.
    if (status.fault == DatabaseFault::kReadError) {
        ReportIoError(run, static_cast<std::uint8_t>(status.detail), run.userBase.name);
    }
    // What to do, where there is room for it.
    console::Text whole{DatabaseMessage(kUserBaseMark, status)};
    if (status.fault == DatabaseFault::kHotJournal) whole.Append(kHotJournalAdvice);
    UserBaseError(run, DatabaseMessage(run.userBase.name, status), whole);
}

// The record length from the first record's struct_len, read ahead and the
// file put back to its start.
void FindUserLayout(Run& run) {
    UserBase& base = run.userBase;
    CheckIo(run, console::FileSize(base.file, base.size), base.name);
    std::array<std::uint8_t, convert::kStructLenOffset + 1> start{};
    if (base.size >= start.size()) {
        CheckIo(run, console::ReadBytes(base.file, start.data(), start.size()), base.name);
        CheckIo(run, console::SeekFile(base.file, 0), base.name);
    }
    base.firstStructLen = start[convert::kStructLenOffset];
    base.layout = convert::UserLayoutOf(base.size, base.firstStructLen);
    base.users = base.size / convert::RecordSizeOf(base.layout);
}

// Whether the file is a SQLite database, by its first 16 bytes; if it is,
// the database is opened and its users counted, and the records are
// Maximus 3's. Otherwise the file is back at its start.
void OpenUserDatabaseIfOne(Run& run) {
    UserBase& base = run.userBase;
    std::array<std::uint8_t, console::kSqliteHeaderRead> header{};
    std::size_t got = 0;
    for (std::size_t more = 1; more != 0 && got < header.size(); got += more) {
        CheckIo(run, console::ReadSome(base.file, header.data() + got, header.size() - got, more),
                base.name);
    }
    // A file this small is no database.
    const bool database = got == header.size() &&
                          std::string_view(reinterpret_cast<const char*>(header.data()),
                                           console::kSqliteHeader.size()) == console::kSqliteHeader;
    if (!database) {
        CheckIo(run, console::SeekFile(base.file, 0), base.name);
        return;
    }
    base.kind = UserBaseKind::kDatabase;
    base.layout = convert::UserLayout::kMaximus3;
    CheckDatabase(run, console::OpenUserDatabase(base.database, base.name,
                                                 console::HeaderInWalMode(header.data()), base.file,
                                                 convert::kUserDbColumnNames));
    base.users = static_cast<std::uint64_t>(base.database.users);
    run.plausibility.namedById = true;
}

// "SQLite database of Maximus NG, schema version N, C columns in users".
console::Text DatabaseKindText(const UserBase& base) {
    console::Text kind{"SQLite database of Maximus NG, schema version "};
    kind.Append(console::IntToText(base.database.schemaVersion));
    // NG added a 63rd column without a new version; the columns read are
    // taken by name, whatever the others.
    kind.Append(", ");
    kind.Append(console::IntToText(base.database.tableColumns));
    kind.Append(" columns in users");
    return kind;
}

}  // namespace

void SetUserBaseDefaults(UserBase& base) {
    base.kind = UserBaseKind::kRecordFile;
    base.name = console::FilePath{"USER.BBS"};
    base.configured.Clear();
    base.unreadDatabase.Clear();
    base.layout = convert::UserLayout::kMaximus2;
    base.firstStructLen = 0;
    base.size = base.users = base.read = 0;
    base.readName = 0;
}

void ChooseUserFile(Run& run) {
    UserBase& base = run.userBase;
    if (!base.configured.Empty()) {
        base.name = base.configured;
        return;
    }
    // Any letter case; of several, the smallest name in byte order.
    if (!console::FileExists(kDatabaseName)) return;
    if (!console::FileExists(base.name)) {
        base.name = console::SmallestCaseVariant(kDatabaseName);
        return;
    }
    // An old USER.BBS kept beside NG's database is still read first; a
    // sysop who moved to NG must learn that the database is not.
    base.unreadDatabase = console::SmallestCaseVariant(kDatabaseName);
}

console::Text UnreadDatabaseNote(const UserBase& base) {
    console::Text note;
    if (base.unreadDatabase.Empty()) return note;
    console::AppendEscaped(note, base.unreadDatabase);
    note.Append(" is here too and is not read; USER_FILE=");
    console::AppendEscaped(note, base.unreadDatabase);
    note.Append(" reads it");
    return note;
}

void OpenUserFile(Run& run) {
    UserBase& base = run.userBase;
    // Only read, so opened for reading only: a read-only user file, a backup
    // copy or a read-only mount is fine, and the live user base of a running
    // board is never opened for writing.
    CheckIo(run, console::OpenFile(base.file, base.name, console::FileAccess::kReadFile),
            base.name);
    FindUserLayout(run);
    OpenUserDatabaseIfOne(run);
}

void CountUsers(Run& run) {
    UserBase& base = run.userBase;
    switch (base.kind) {
        case UserBaseKind::kRecordFile: {
            console::IoResult unchecked = console::kIoOk;
            const std::int64_t size = console::FileSizeOf(base.name, unchecked);
            CheckRuntimeIo(run, unchecked);
            run.counters.userCount = static_cast<std::int32_t>(
                size / static_cast<std::int64_t>(convert::RecordSizeOf(base.layout)));
            break;
        }
        case UserBaseKind::kDatabase:
            // Counted in the read transaction; counted as whole records
            // are, more than 2^31 - 1 rows stop there.
            run.counters.userCount =
                base.users > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(base.users);
            break;
    }
}

bool UserBaseAtEnd(Run& run) {
    UserBase& base = run.userBase;
    switch (base.kind) {
        case UserBaseKind::kRecordFile: break;
        case UserBaseKind::kDatabase: return base.read >= base.users;
    }
    bool atEnd = true;
    CheckRuntimeIo(run, console::AtEndOfFile(base.file, atEnd));
    return atEnd;
}

void ReadUserRecord(Run& run) {
    UserBase& base = run.userBase;
    switch (base.kind) {
        case UserBaseKind::kRecordFile: {
            const console::IoResult read = console::ReadBytes(
                base.file, run.userRecord.bytes.data(), convert::RecordSizeOf(base.layout));
            // A partial record ends the file: what was read of it is told.
            if (read == console::kIoReadBeyondEnd) run.plausibility.readToEnd = true;
            CheckIo(run, read, base.name);
            ++base.read;
            base.readName = static_cast<std::int64_t>(base.read);
            return;
        }
        case UserBaseKind::kDatabase: {
            CheckDatabase(run, console::ReadUserRow(base.database, base.row));
            ++base.read;
            base.readName = base.row->id;
            const convert::RowVerdict verdict = convert::BuildUserRecord(*base.row, run.userRecord);
            if (verdict.fault != convert::RowFault::kNone) {
                UserBaseError(run, RowMessage(base.name, base.row->id, verdict),
                              RowMessage(kUserBaseMark, base.row->id, verdict));
            }
            return;
        }
    }
}

void FinishUserBase(Run& run) {
    UserBase& base = run.userBase;
    switch (base.kind) {
        case UserBaseKind::kRecordFile: break;
        case UserBaseKind::kDatabase:
            CheckDatabase(run, console::FinishUserDatabase(base.database));
            break;
    }
}

void CloseUserBase(Run& run) {
    console::CloseUserDatabase(run.userBase.database);
    CheckIo(run, console::CloseFile(run.userBase.file), run.userBase.name);
}

void AbandonUserBase(Run& run) {
    console::CloseUserDatabase(run.userBase.database);
    console::AbandonFile(run.userBase.file);
}

SideFileNames SideFilesOf(const UserBase& base) {
    SideFileNames side;
    switch (base.kind) {
        case UserBaseKind::kRecordFile: break;
        case UserBaseKind::kDatabase:
            for (std::string_view suffix : {"-wal", "-shm", "-journal"}) {
                console::FilePath& name = side.names[side.count++];
                name = base.name;
                name.Append(suffix);
            }
            break;
    }
    return side;
}

std::string_view ClassLevelsFile(const UserBase& base) {
    switch (base.kind) {
        case UserBaseKind::kRecordFile: break;
        case UserBaseKind::kDatabase: return "access_levels.toml";
    }
    return "ACCESS.CTL";
}

UserBaseLines DescribeUserBase(const UserBase& base, std::uint64_t deleted,
                               std::uint64_t exported) {
    UserBaseLines said;
    switch (base.kind) {
        case UserBaseKind::kRecordFile:
            said.lines[said.count++] = LayoutLine(base.name, base.layout, base.firstStructLen);
            said.lines[said.count++] = UsersLine(
                base.name, base.size, convert::RecordSizeOf(base.layout), deleted, exported);
            break;
        case UserBaseKind::kDatabase: {
            console::Text& line = said.lines[said.count++];
            console::AppendEscaped(line, base.name);
            line.Append(": ");
            line.Append(DatabaseKindText(base));
            line.Append(": ");
            line.Append(console::DecimalText(deleted + exported));
            line.Append(" users: ");
            line.Append(console::DecimalText(deleted));
            line.Append(" marked deleted, ");
            line.Append(console::DecimalText(exported));
            line.Append(" to export\n");
            break;
        }
    }
    return said;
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
        case DatabaseFault::kHotJournal: {
            // The journal by the database's last part: row 20 has no room for more.
            Message words{"a change was cut off ("};
            words.Append(console::FileNameOf(fileName));
            return Named(fileName, words, "-journal)");
        }
        // A read error is told as for any user file, a stop as the operator's.
        case DatabaseFault::kReadError:
        case DatabaseFault::kOther:
        case DatabaseFault::kStopped: break;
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

}  // namespace quilmet::run
