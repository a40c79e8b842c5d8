/*
 * Builds the input files that tests run the program on, and reads the record count back out of a
 * table. User files are made in memory as fixed-size records, while the template and the sample
 * board are read from the source tree. The placing functions then write those bytes into a scratch
 * directory under the names given to them or fixed here. Whatever turns USERLOG.DBF into a link to
 * an input has to come after the inputs are placed.
 */
#include "board.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "run_quilmet.h"

namespace quilmet::testing {

namespace {

// A file that can't be opened yields an empty string, not an error, so callers that need the file
// test for emptiness.
std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

std::string UserName(int user) { return "USER " + std::to_string(user); }

std::string Users(int count, const std::vector<UserBytes>& patches) {
    std::string users(static_cast<std::size_t>(count) * kUserRecordSize, '\0');
    for (int n = 1; n <= count; ++n) {
        // The replaced span is as long as the name, so the records keep their size and the bytes
        // after the name stay zero.
        users.replace(static_cast<std::size_t>(n - 1) * kUserRecordSize + kNameOffset,
                      UserName(n).size(), UserName(n));
    }
    // Patches go in after the names and in list order, so a patch may overwrite a name, and the
    // later of two overlapping ones wins.
    for (const UserBytes& patch : patches) {
        const std::size_t at =
            static_cast<std::size_t>(patch.user - 1) * kUserRecordSize + patch.offset;
        // A patch must lie within one record: it may end exactly at the record's end but not run
        // into the next.
        if (patch.user < 1 || patch.user > count ||
            patch.offset + patch.bytes.size() > kUserRecordSize) {
            throw std::out_of_range("a patch outside the user file");
        }
        users.replace(at, patch.bytes.size(), patch.bytes);
    }
    return users;
}

// Fills the records with SplitMix64 output, so the same seed gives the same bytes on every host.
std::string ArbitraryUsers(std::size_t count, std::uint64_t seed) {
    std::string users(count * kUserRecordSize, '\0');
    std::uint64_t state = seed;
    for (std::size_t at = 0; at < users.size(); at += 8) {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        // Least significant byte first, so that the host's byte order never shows.
        for (std::size_t i = 0; i < 8 && at + i < users.size(); ++i) {
            users[at + i] = static_cast<char>((z >> (8 * i)) & 0xFF);
        }
    }
    return users;
}

std::string PreviousTable() {
    std::string table;
    // The step 7 is odd, so all 256 byte values occur before the pattern repeats: 3, 10, 17 and so
    // on, with 255 at i = 36 followed by 6.
    for (int i = 0; i < 6000; ++i) table += static_cast<char>((i * 7 + 3) % 256);
    return table;
}

std::string ShippedTemplate() { return ReadWhole(SourceRoot() / "data" / "UL_BLANK.DBF"); }

void PlaceShippedTemplate(const ScratchDir& dir, std::string_view name) {
    const std::string bytes = ShippedTemplate();
    if (bytes.empty())
        throw std::runtime_error("data/UL_BLANK.DBF is missing from the source tree");
    dir.Write(name, bytes);
}

void PlaceInputs(const ScratchDir& dir, std::string_view users, std::string_view config) {
    PlaceShippedTemplate(dir);
    dir.Write("QUILMET.CFG", config);
    dir.Write("USER.BBS", users);
}

// The template bytes are written unchecked, so a test can supply one of the wrong length or sum.
void PlaceInputs(const ScratchDir& dir, std::string_view users, std::string_view config,
                 std::string_view blank) {
    dir.Write("UL_BLANK.DBF", blank);
    dir.Write("QUILMET.CFG", config);
    dir.Write("USER.BBS", users);
}

namespace fs = std::filesystem;

const std::array<LinkOntoInput, 8> kLinksOntoInputs{{
    {"a link to USER.BBS",
     [](const ScratchDir& dir) { fs::create_symlink("USER.BBS", dir / "USERLOG.DBF"); }},
    {"a link to UL_BLANK.DBF",
     [](const ScratchDir& dir) { fs::create_symlink("UL_BLANK.DBF", dir / "USERLOG.DBF"); }},
    {"a link to QUILMET.CFG",
     [](const ScratchDir& dir) { fs::create_symlink("QUILMET.CFG", dir / "USERLOG.DBF"); }},
    // Only the identity tells these from a table.
    {"a hard link of USER.BBS",
     [](const ScratchDir& dir) { fs::create_hard_link(dir / "USER.BBS", dir / "USERLOG.DBF"); }},
    {"a hard link of UL_BLANK.DBF",
     [](const ScratchDir& dir) {
         fs::create_hard_link(dir / "UL_BLANK.DBF", dir / "USERLOG.DBF");
     }},
    {"a chain of links to USER.BBS",
     [](const ScratchDir& dir) {
         fs::create_symlink("USER.BBS", dir / "middle.lnk");
         // A relative target is resolved from the link's own directory, so this reaches USER.BBS
         // in two steps.
         fs::create_symlink("middle.lnk", dir / "USERLOG.DBF");
     }},
    // A link to an input's name in another case than the file's would write
    // what the next run reads as that input.
    {"a link to USER.BBS, the user file named user.bbs",
     [](const ScratchDir& dir) {
         // After the rename, the link's target exists only in another case; where names are
         // case-sensitive, the link dangles.
         fs::rename(dir / "USER.BBS", dir / "user.bbs");
         fs::create_symlink("USER.BBS", dir / "USERLOG.DBF");
     }},
    {"a link by a path to QUILMET.CFG, the configuration named quilmet.cfg",
     [](const ScratchDir& dir) {
         fs::rename(dir / "QUILMET.CFG", dir / "quilmet.cfg");
         // Goes up to the parent and back into the same directory, so the target's text is not a
         // bare file name.
         fs::create_symlink("../" + dir.path().filename().string() + "/QUILMET.CFG",
                            dir / "USERLOG.DBF");
     }},
}};

void PlaceSampleBoard(const ScratchDir& dir) {
    PlaceShippedTemplate(dir);
    for (const char* name : {"QUILMET.CFG", "USER.BBS"}) {
        const std::string bytes = ReadWhole(SourceRoot() / "examples" / name);
        if (bytes.empty())
            throw std::runtime_error(std::string("examples/") + name + " is missing");
        dir.Write(name, bytes);
    }
}

std::uint32_t RecordCountOf(std::string_view table) {
    // A table too short to hold the four count bytes gives the largest 32-bit value, which can't
    // be mistaken for an empty table's 0.
    if (table.size() < kCountOffset + 4) return 0xFFFFFFFF;
    return LittleEndian32(reinterpret_cast<const std::uint8_t*>(table.data()) + kCountOffset);
}

}  // namespace quilmet::testing
