// The user base a run reads: USER.BBS, the file USER_FILE names, or
// Maximus NG's user.db, whose rows are made the records the same users have
// in a USER.BBS. The rest of the run reads it through these steps alone,
// whatever its kind: this is the one place that tells the kinds apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/file_io.h"
#include "console/text.h"
#include "console/user_database.h"
#include "convert/user_db_row.h"
#include "convert/user_record.h"

namespace quilmet::run {

struct Run;

enum class UserBaseKind : std::uint8_t {
    kRecordFile,  // fixed records of Maximus 2 or 3, read in order
    kDatabase,    // NG's user.db, read row by row in `id` order
};

struct UserBase {
    UserBaseKind kind = UserBaseKind::kRecordFile;
    // Its name as the messages give it: USER.BBS, a user.db found in its
    // letter case, or USER_FILE's path.
    console::FilePath name{"USER.BBS"};
    console::FilePath configured;  // USER_FILE's path, empty without the key
    // NG's database beside the USER.BBS read, which is not read (its name
    // as found); empty when there is none, and with USER_FILE.
    console::FilePath unreadDatabase;
    // Open for either kind: an unlocked database read holds its lock here.
    console::File file;
    console::UserDatabase database;
    const console::DatabaseRow* row = nullptr;  // a database's row just read
    // The records' layout, found when the file is opened; Maximus 3's for
    // a database.
    convert::UserLayout layout = convert::UserLayout::kMaximus2;
    std::uint8_t firstStructLen = 0;  // byte 161 of the first record; 0 without one
    std::uint64_t size = 0;           // bytes of the file when opened
    std::uint64_t users = 0;          // whole records, or rows as the read transaction counts them
    std::uint64_t read = 0;           // users read so far
    // What a finding names the user just read by: its 1-based place in a
    // record file, its `id` in a database.
    std::int64_t readName = 0;
};

// The start-up values: USER.BBS, no USER_FILE, nothing read. Its file and
// database are closed then.
void SetUserBaseDefaults(UserBase& base);
// USER_FILE's path, else USER.BBS, else a user.db of any letter case when
// there is no USER.BBS. Only the name: whether it exists is the caller's.
void ChooseUserFile(Run& run);
// "user.db is here too and is not read; USER_FILE=user.db reads it", the
// database named as found; empty without one.
console::Text UnreadDatabaseNote(const UserBase& base);
// Opens the user base for reading: its layout from the first record's
// struct_len and the file's size, or, when the first 16 bytes are SQLite's,
// the database opened in one read transaction with its users counted.
void OpenUserFile(Run& run);
// The users line's count: whole records of the file's size by name, or the
// rows counted (at most 2^31 - 1).
void CountUsers(Run& run);
// The loop's end test: the file's read position at its size, or every row
// counted read.
bool UserBaseAtEnd(Run& run);
// The next user's record into the run's `userRecord`: read as it stands,
// or made from the next row.
void ReadUserRecord(Run& run);
// The end of the read, once the loop is at the end: a database's read
// must have seen one state and no row beyond those counted.
void FinishUserBase(Run& run);
// Closes the user base, checked: the run's last read is done.
void CloseUserBase(Run& run);
// Closes whatever of it is open without a word, on every way out.
void AbandonUserBase(Run& run);

// The files beside the user base that its writers share, by name: a
// database's -wal, -shm and rollback journal; none for a record file.
struct SideFileNames {
    std::array<console::FilePath, 3> names;
    std::size_t count = 0;
};
SideFileNames SideFilesOf(const UserBase& base);
// The board's file that holds its class levels: Maximus 3's ACCESS.CTL, or
// NG's access_levels.toml.
std::string_view ClassLevelsFile(const UserBase& base);

// `--check`'s lines on the user base read to its end: its layout and size
// for a record file, its kind for a database; then the users marked deleted
// and those to export.
struct UserBaseLines {
    std::array<console::Text, 2> lines;
    std::size_t count = 0;
};
UserBaseLines DescribeUserBase(const UserBase& base, std::uint64_t deleted, std::uint64_t exported);

// The messages of a failed read: the file's name (a path longer than 20
// characters by its last part, cut to 20), then what is wrong; a row's names its id and the column.
console::BoundedText<60> DatabaseMessage(std::string_view fileName,
                                         const console::DatabaseStatus& status);
console::BoundedText<60> RowMessage(std::string_view fileName, std::int64_t id,
                                    const convert::RowVerdict& verdict);

}  // namespace quilmet::run
