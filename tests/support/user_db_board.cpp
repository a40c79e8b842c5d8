#include "user_db_board.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "board.h"
#include "run_quilmet.h"

namespace quilmet::testing {

namespace fs = std::filesystem;

std::string Quoted(std::string_view word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

int Shell(const std::vector<std::string>& words) {
    std::string command;
    for (const std::string& word : words) command += Quoted(word) + " ";
    return std::system(command.c_str());
}

namespace {

// FNV-1a over the file's bytes.
std::uint64_t Digest(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::uint64_t hash = 14695981039346656037ull;
    for (std::istreambuf_iterator<char> at(in), end; at != end; ++at) {
        hash = (hash ^ static_cast<unsigned char>(*at)) * 1099511628211ull;
    }
    return hash;
}

}  // namespace

void MakeUserDb(const fs::path& users, const fs::path& database, int schema,
                std::string_view journal, bool theme) {
    // The importer is deterministic: each database it makes in this process
    // is kept, and the same users and options again get a copy of it rather
    // than another start of Python.
    static ScratchDir made;
    static std::map<std::string, fs::path> madeFor;
    const std::string key = std::to_string(Digest(users)) + " " + std::to_string(schema) + " " +
                            std::string(journal) + (theme ? " theme" : "");
    const auto found = madeFor.find(key);
    if (found != madeFor.end() && !fs::exists(database)) {
        fs::copy_file(found->second, database);
        return;
    }
    const fs::path kept = made / std::to_string(madeFor.size());
    std::vector<std::string> words = {kPython,
                                      (SourceRoot() / "tests/support/make_user_db.py").string(),
                                      "--duplicate-names",
                                      "--schema",
                                      std::to_string(schema),
                                      "--journal",
                                      std::string(journal)};
    if (theme) words.push_back("--theme");
    words.push_back(users.string());
    words.push_back(database.string());
    ASSERT_EQ(Shell(words), 0);
    // Nothing of the importer's stays beside the database once it is closed.
    if (found == madeFor.end() && fs::exists(database) && !fs::exists(database.string() + "-wal")) {
        fs::copy_file(database, kept);
        madeFor.emplace(key, kept);
    }
}

void Sql(const fs::path& database, std::string_view sql) {
    // In autocommit, each statement as it comes, waiting for a lock as long
    // as Python's sqlite3 would (5 s).
    sqlite3* connection = nullptr;
    const int opened = sqlite3_open(database.c_str(), &connection);
    const std::string script(sql);
    char* message = nullptr;
    const int ran = opened == SQLITE_OK
                        ? (sqlite3_busy_timeout(connection, 5000),
                           sqlite3_exec(connection, script.c_str(), nullptr, nullptr, &message))
                        : opened;
    const std::string why = message != nullptr ? message : sqlite3_errmsg(connection);
    sqlite3_free(message);
    const int closed = sqlite3_close(connection);
    ASSERT_EQ(ran, SQLITE_OK) << why << "\n" << script;
    ASSERT_EQ(closed, SQLITE_OK);
}

void PlaceSampleDatabase(const ScratchDir& board, std::string_view journal) {
    PlaceSampleBoard(board);
    MakeUserDb(board / "USER.BBS", board / "user.db", 1, journal);
    fs::remove(board / "USER.BBS");
}

namespace {

std::string Times(const struct stat& status) {
    return std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec) +
           " " + std::to_string(status.st_ctim.tv_sec) + "." +
           std::to_string(status.st_ctim.tv_nsec);
}

}  // namespace

std::string Listing(const fs::path& directory) {
    std::set<std::string> lines;
    for (const auto& entry : fs::directory_iterator(directory)) {
        struct stat status;
        if (::lstat(entry.path().c_str(), &status) != 0) continue;
        std::string line = entry.path().filename().string() + " " + std::to_string(status.st_mode) +
                           " " + std::to_string(status.st_size) + " " + Times(status);
        // A -shm's bytes are SQLite's shared memory, whose read marks every
        // reader of a database in use may set: its size and times count.
        const bool sharedMemory = entry.path().filename().string().ends_with("-shm");
        if (S_ISREG(status.st_mode) && !sharedMemory)
            line += " " + std::to_string(Digest(entry.path()));
        lines.insert(line + "\n");
    }
    std::string listing;
    for (const std::string& line : lines) listing += line;
    return listing;
}

}  // namespace quilmet::testing
