#include "user_db_board.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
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

void MakeUserDb(const fs::path& users, const fs::path& database, int schema,
                std::string_view journal, bool theme) {
    std::vector<std::string> words = {"python3",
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
}

void Sql(const fs::path& database, std::string_view sql) {
    ASSERT_EQ(Shell({"python3", "-c",
                     "import sqlite3, sys\n"
                     "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                     "c.executescript(sys.argv[2])\n"
                     "c.close()\n",
                     database.string(), std::string(sql)}),
              0);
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
