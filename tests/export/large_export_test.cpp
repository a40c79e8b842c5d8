// Large boards end to end. 100,000 users of arbitrary bytes and a
// configuration that sets every key: the table and the screen are checked
// against SHA-256 digests recorded from a run of the exporter before its
// conversion was made fast, so that any byte that changes fails here. And a
// board that grows while it is exported.
#include <signal.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "board.h"
#include "run_quilmet.h"
#include "screen_text.h"

namespace {

using quilmet::testing::kDbfRecordSize;
using quilmet::testing::kHeaderSize;
using quilmet::testing::kNameWidth;
using quilmet::testing::kUserRecordSize;
using quilmet::testing::RunQuilmet;
using quilmet::testing::RunResult;
using quilmet::testing::ScratchDir;
using quilmet::testing::ScreenRow;
using quilmet::testing::UserName;

// SHA-256 (FIPS 180-4), enough of it to fingerprint a file.
class Sha256 {
   public:
    void Update(const unsigned char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            block_[filled_++] = data[i];
            if (filled_ == block_.size()) {
                Compress();
                filled_ = 0;
            }
        }
        bytes_ += size;
    }

    std::string HexDigest() {
        const std::uint64_t bits = bytes_ * 8;
        const unsigned char one = 0x80, zero = 0;
        Update(&one, 1);
        while (filled_ != 56) Update(&zero, 1);
        for (int i = 7; i >= 0; --i) {
            const auto byte = static_cast<unsigned char>(bits >> (8 * i));
            Update(&byte, 1);
        }
        std::string hex;
        for (std::uint32_t word : state_) {
            char text[9];
            std::snprintf(text, sizeof text, "%08x", word);
            hex += text;
        }
        return hex;
    }

   private:
    static std::uint32_t Rotate(std::uint32_t x, int n) { return x >> n | x << (32 - n); }

    void Compress() {
        static constexpr std::array<std::uint32_t, 64> kRound = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
            0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
            0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
            0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
            0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
            0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
            0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
            0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
            0xc67178f2};
        std::array<std::uint32_t, 64> w{};
        for (std::size_t i = 0; i < 16; ++i) {
            w[i] = std::uint32_t{block_[4 * i]} << 24 | std::uint32_t{block_[4 * i + 1]} << 16 |
                   std::uint32_t{block_[4 * i + 2]} << 8 | std::uint32_t{block_[4 * i + 3]};
        }
        for (std::size_t i = 16; i < 64; ++i) {
            const std::uint32_t x = w[i - 15], y = w[i - 2];
            const std::uint32_t s0 = Rotate(x, 7) ^ Rotate(x, 18) ^ (x >> 3);
            const std::uint32_t s1 = Rotate(y, 17) ^ Rotate(y, 19) ^ (y >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        auto [a, b, c, d, e, f, g, h] = state_;
        for (std::size_t i = 0; i < 64; ++i) {
            const std::uint32_t t1 = h + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) +
                                     ((e & f) ^ (~e & g)) + kRound[i] + w[i];
            const std::uint32_t t2 =
                (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        const std::array<std::uint32_t, 8> added = {a, b, c, d, e, f, g, h};
        for (std::size_t i = 0; i < state_.size(); ++i) state_[i] += added[i];
    }

    std::array<std::uint32_t, 8> state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<unsigned char, 64> block_{};
    std::size_t filled_ = 0;
    std::uint64_t bytes_ = 0;
};

std::string DigestOf(std::string_view bytes) {
    Sha256 sha;
    sha.Update(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return sha.HexDigest();
}

// The table is large; it is read in pieces rather than held whole.
std::string DigestOfFile(const ScratchDir& dir, std::string_view name) {
    std::ifstream file(dir / name, std::ios::binary);
    Sha256 sha;
    std::array<char, 1 << 16> piece;
    while (file.read(piece.data(), piece.size()) || file.gcount() > 0) {
        sha.Update(reinterpret_cast<const unsigned char*>(piece.data()),
                   static_cast<std::size_t>(file.gcount()));
    }
    return sha.HexDigest();
}

// Every key, each to a value other than its default: class codes and
// privileges with high and control bytes, a negative download limit.
constexpr std::string_view kEveryKey =
    "; every key of QUILMET.CFG\r\n"
    "PRIV00=3\r\nPRIV01=250\r\nPRIV02=17\r\nPRIV03=300\r\nPRIV04=99\r\nPRIV05=1\r\n"
    "PRIV06=$FF\r\nPRIV07=128\r\nPRIV08=64\r\nPRIV09=200\r\nPRIV10=100\r\nPRIV11=7\r\n"
    "CFG_LFEED=N\r\n"
    "CLS1=65\r\nCLS2=0\r\nCLS3=255\r\nCLS4=26\r\nCLS5=130\r\nCLS6=32\r\n"
    "TIME_LIMIT=45\r\nDL_LIMIT=-123456789\r\nCALL_LIMIT=300\r\nMINS_LIMIT=1000\r\n"
    "MEP_STYLE=3\r\nMEP_POINT=2\r\nMEP_PROMPT=F\r\nMULT_LOGI=Y\r\n";

TEST(LargeExport, ArbitraryUsersGiveTheRecordedTableAndScreen) {
    constexpr std::size_t kUsers = 100000;
    ScratchDir dir;
    const std::string users = quilmet::testing::ArbitraryUsers(kUsers, 20240823);
    // A different board would make the digests below meaningless.
    ASSERT_EQ(DigestOf(users), "813d0f401454dcc5e0cc36e516c9c82deae4b4505b0a8a063de49d778ceb8ef9")
        << "the arbitrary users changed; the digests below were recorded from the old ones";
    dir.Write("USER.BBS", users);
    dir.Write("QUILMET.CFG", kEveryKey);
    quilmet::testing::PlaceShippedTemplate(dir);

    const RunResult result = RunQuilmet(dir);

    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    // The two capped numbers, and that these are no Maximus users; nothing else.
    EXPECT_EQ(result.err,
              "quilmet: QUILMET.CFG line 5: 300 does not fit: PRIV03 is 44\n"
              "quilmet: QUILMET.CFG line 23: 300 does not fit: CALL_LIMIT is 255\n"
              "quilmet: USER.BBS: 95109 records with privilege byte 140 of 12 to 253 or 255, "
              "which gives PRIV00's value (the first: record 1)\n"
              "quilmet: USER.BBS: 384 records with an empty name (the first: record 18)\n"
              "quilmet: USER.BBS: 86769 records with a name of 36 bytes and no NUL (the first: "
              "record 1)\n"
              "quilmet: USER.BBS: 37392 records with a date of month 0 or above 12, or of day 0 "
              "(the first: record 1)\n"
              "quilmet: USER.BBS does not look like a Maximus user file (99574 of 100000 records); "
              "see quilmet --check\n");
    EXPECT_EQ(DigestOf(result.out),
              "91897fbd8b5d367feea9e01322c8c36d6c0f2425fb611d86a06844438dfb5e3f")
        << result.out;
    EXPECT_EQ(DigestOfFile(dir, "USERLOG.DBF"),
              "a092988b6d8b70da9faabb80f0c1513b3596f62fa600729d84efea8978c30d95");
}

// ------------------------------------------------------------------ a growing board

// The BBS adds users while the export runs: the loop goes on to the end of
// the file as it finds it, so the new users are exported too, while the
// users line keeps the count taken at the start.
TEST(LargeExport, UsersAppendedDuringTheRunAreExported) {
    constexpr int kAtStart = 50000;  // far more than are converted before the hold
    constexpr int kAppended = 300;
    constexpr int kTotal = kAtStart + kAppended;
    ScratchDir dir;
    // Users "USER 1" to "USER 50300"; the last 300 come during the run.
    const std::string users = quilmet::testing::Users(kTotal);
    const std::size_t atStart = static_cast<std::size_t>(kAtStart) * kUserRecordSize;
    dir.Write("USER.BBS", users.substr(0, atStart));
    dir.Write("QUILMET.CFG", "");
    quilmet::testing::PlaceShippedTemplate(dir);

    // Held the moment its temporary table appears, then the users are added.
    quilmet::testing::RunningQuilmet running = quilmet::testing::StartQuilmet(dir);
    ASSERT_TRUE(quilmet::testing::HoldOnceTheTableIsBegun(running));
    {
        std::ofstream file(dir / "USER.BBS", std::ios::binary | std::ios::app);
        const std::string added = users.substr(atStart);
        file.write(added.data(), static_cast<std::streamsize>(added.size()));
        ASSERT_TRUE(file.flush()) << "cannot append to USER.BBS";
    }
    ASSERT_EQ(::kill(running.pid, SIGCONT), 0) << std::strerror(errno);

    const RunResult result = quilmet::testing::FinishQuilmet(running);

    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(ScreenRow(result.out, 12).find("There are " + std::to_string(kAtStart) + " users "),
              std::string::npos)
        << result.out;
    EXPECT_NE(ScreenRow(result.out, 20).find("a total of " + std::to_string(kTotal) + " records"),
              std::string::npos)
        << result.out;
    const std::string table = dir.Read("USERLOG.DBF");
    ASSERT_EQ(table.size(), kHeaderSize + kDbfRecordSize * kTotal + 1);
    EXPECT_EQ(quilmet::testing::RecordCountOf(table), static_cast<std::uint32_t>(kTotal));
    for (int n : {1, kAtStart, kAtStart + 1, kTotal}) {
        std::string name = UserName(n);
        name.resize(kNameWidth, ' ');
        EXPECT_EQ(table.substr(kHeaderSize + kDbfRecordSize * static_cast<std::size_t>(n - 1) + 1,
                               kNameWidth),
                  name);
    }
    EXPECT_EQ(table.back(), '\x1A');
}

}  // namespace
