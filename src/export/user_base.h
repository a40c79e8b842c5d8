// The user base a run reads: USER.BBS, the file USER_FILE names, or
// Maximus NG's user.db, which is read row by row into record images.
#pragma once

#include <cstdint>

#include "console/text.h"
#include "console/user_database.h"
#include "convert/user_db_row.h"

namespace quilmet::run {

struct Run;

// USER_FILE's path, else USER.BBS, else a user.db of any letter case when
// there is no USER.BBS. Only the name: whether it exists is the caller's.
void ChooseUserFile(Run& run);
// After the open: whether the file is a SQLite database, by its first 16
// bytes; if it is, the database is opened and its users counted, and the
// records are Maximus 3's. Otherwise the file is back at its start.
bool OpenUserDatabaseIfOne(Run& run);
// The next row as a record image in the run's record; false after the last.
bool ReadDatabaseUser(Run& run);
// The end of the read: the state read must have been one.
void FinishDatabaseRead(Run& run);
// The messages of a failed read: the file's name (a path longer than 20
// characters by its last part, cut to 20), then what is wrong; a row's names its id and the column.
console::BoundedText<60> DatabaseMessage(std::string_view fileName,
                                         const console::DatabaseStatus& status);
console::BoundedText<60> RowMessage(std::string_view fileName, std::int64_t id,
                                    const convert::RowVerdict& verdict);
// "SQLite database of Maximus NG, schema version N": for --check.
console::Text DatabaseKindText(const Run& run);

}  // namespace quilmet::run
