// Maximus NG's user.db on a test board: made from a USER.BBS as NG's
// importer makes it, changed by SQL as another program of the board would,
// and the state of a directory, to show that a run left it as found.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quilmet::testing {

class ScratchDir;

// The Python that the board's other programs are played by.
inline constexpr const char* kPython = QUILMET_PYTHON;

// The command's words, each quoted for the shell, run by it; its status.
int Shell(const std::vector<std::string>& words);
// `word` quoted for the shell.
std::string Quoted(std::string_view word);

// NG's importer, as tests/support/make_user_db.py does what it does;
// `journal` is "wal" (as NG leaves it) or "delete"; `theme`: the 63-column
// `users` of later NG versions.
void MakeUserDb(const std::filesystem::path& users, const std::filesystem::path& database,
                int schema = 1, std::string_view journal = "wal", bool theme = false);
// Runs SQL on a database, as another program of the board would (through
// SQLite's library, as they do).
void Sql(const std::filesystem::path& database, std::string_view sql);
// The sample board with its users in user.db only, as NG's importer left them.
void PlaceSampleDatabase(const ScratchDir& board, std::string_view journal = "wal");

// The names of a directory with each entry's kind, size, modification and
// status-change times, and a digest of each regular file's bytes (but a
// -shm's, SQLite's shared memory).
std::string Listing(const std::filesystem::path& directory);

}  // namespace quilmet::testing
