// The Windows build reads USER.BBS only: it carries no SQLite library, and
// a user base that is a database is refused with that said plainly.
#include "console/user_database.h"

namespace quilmet::console {

int UserDatabaseWaitMs() { return kUserDatabaseWaitMs; }

DatabaseStatus OpenUserDatabase(UserDatabase& database, std::string_view path, bool, const File&,
                                std::span<const std::string_view> columns) {
    database = UserDatabase{};
    database.path = FilePath{path};
    database.columns = columns;
    return {DatabaseFault::kNotSupported, 0, {}};
}

DatabaseStatus ReadUserRow(UserDatabase&, const DatabaseRow*&) {
    return {DatabaseFault::kNotSupported, 0, {}};
}

DatabaseStatus FinishUserDatabase(UserDatabase&) { return {}; }

void CloseUserDatabase(UserDatabase&) {}

}  // namespace quilmet::console
