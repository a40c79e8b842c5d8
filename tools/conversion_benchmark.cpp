// conversion_benchmark: what converting one user costs, in nanoseconds per
// record, without the files and the screen around it (Google Benchmark).
//
//   conversion_benchmark [--benchmark_filter=...] [--benchmark_min_time=...]
//
// The users are those of make_users (seed 7), decoded as the main loop
// decodes every user; the record of each user who is not deleted is laid out
// as the record writer lays it out.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "config/config_line.h"
#include "convert/companion_text.h"
#include "convert/dbf_record.h"
#include "convert/decode_user_record.h"
#include "convert/user_plausibility.h"
#include "convert/user_record.h"
#include "convert/userlog_entry.h"
#include "user_generator.h"

namespace {

using namespace quilmet::convert;

// Enough users that the branches see a board's variety; few enough that
// their records stay in the caches, as the records of a run do when they
// pass through the file buffer.
constexpr std::size_t kBoardUsers = 4096;

struct Board {
    std::vector<UserRecord> users;
    UserLayout layout = UserLayout::kMaximus2;
    PrivMap privMap{};
    PrivLevels privLevels = kDefaultPrivLevels;
    UserlogEntry entry;
};

// The users as 240-byte records, or as Maximus 3's 460-byte ones.
Board MakeBoard(UserLayout layout) {
    Board board;
    board.layout = layout;
    board.users.resize(kBoardUsers);
    make_users::Random random{7};
    make_users::Random extras{8};
    make_users::Record record{};
    make_users::Maximus3Record record3{};
    for (std::size_t i = 0; i < kBoardUsers; ++i) {
        make_users::MakeUser(record, static_cast<std::uint32_t>(i), random);
        if (layout == UserLayout::kMaximus3) {
            make_users::MakeMaximus3User(record3, record, extras);
            std::memcpy(board.users[i].bytes.data(), record3.data(), record3.size());
        } else {
            std::memcpy(board.users[i].bytes.data(), record.data(), record.size());
        }
    }
    SetEntryDefaults(board.entry);
    // A board's usual configuration: a few privileges, a class, a limit.
    for (const char* line : {"PRIV04=30", "PRIV10=100", "CLS1=65", "TIME_LIMIT=90"}) {
        quilmet::config::ApplyConfigLine(line, board.entry, board.privMap, board.privLevels);
    }
    return board;
}

// Runs `convert` on one user after the other, round the board.
template <typename Convert>
void ConvertRound(benchmark::State& state, Convert convert,
                  UserLayout layout = UserLayout::kMaximus2) {
    Board board = MakeBoard(layout);
    DbfRecord image;
    LayOutRecord(board.entry, image);
    std::size_t next = 0;
    for (auto _ : state) {
        convert(board, board.users[next], image);
        next = next + 1 == kBoardUsers ? 0 : next + 1;
        benchmark::DoNotOptimize(image.bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// The conversion of a run: decoding, then the fields that differ from user
// to user laid out on the image that holds the others.
void BM_ConvertUser(benchmark::State& state) {
    ConvertRound(state, [](Board& board, const UserRecord& user, DbfRecord& image) {
        DecodeUserFields(user, UserLayout::kMaximus2, board.privMap, kDefaultPrivLevels,
                         board.entry);
        if (!board.entry.skipUser) LayOutUserFields(board.entry, image);
    });
}
BENCHMARK(BM_ConvertUser);

void BM_DecodeUser(benchmark::State& state) {
    ConvertRound(state, [](Board& board, const UserRecord& user, DbfRecord&) {
        DecodeUserFields(user, UserLayout::kMaximus2, board.privMap, kDefaultPrivLevels,
                         board.entry);
    });
}
BENCHMARK(BM_DecodeUser);

// The whole record from the table, every field every time: what the fast
// path is measured against.
void BM_ConvertUserWholeRecord(benchmark::State& state) {
    ConvertRound(state, [](Board& board, const UserRecord& user, DbfRecord& image) {
        DecodeUserFields(user, UserLayout::kMaximus2, board.privMap, kDefaultPrivLevels,
                         board.entry);
        if (!board.entry.skipUser) LayOutRecord(board.entry, image);
    });
}
BENCHMARK(BM_ConvertUserWholeRecord);

// A Maximus 3 user: the privilege through the classes.
void BM_ConvertMaximus3User(benchmark::State& state) {
    ConvertRound(
        state,
        [](Board& board, const UserRecord& user, DbfRecord& image) {
            DecodeUserFields(user, board.layout, board.privMap, board.privLevels, board.entry);
            if (!board.entry.skipUser) LayOutUserFields(board.entry, image);
        },
        UserLayout::kMaximus3);
}
BENCHMARK(BM_ConvertMaximus3User);

// A user's line in a companion, CSV or JSON Lines, from the record image the
// run lays out: what writing the users as CSV or JSON Lines adds to a user's
// conversion, the files aside.
void CompanionLineRound(benchmark::State& state, CompanionForm form) {
    static CompanionPlan plan;
    static CompanionLine line;
    bool planned = false;
    std::size_t bytes = 0;
    ConvertRound(state, [&](Board& board, const UserRecord& user, DbfRecord& image) {
        DecodeUserFields(user, UserLayout::kMaximus2, board.privMap, kDefaultPrivLevels,
                         board.entry);
        if (board.entry.skipUser) return;
        LayOutUserFields(board.entry, image);
        if (!planned) PlanCompanionLines(form, 437, ColumnsOf(false), image.bytes.data(), plan);
        planned = true;
        FormatCompanionLine(plan, image.bytes.data(), line);
        bytes += line.length;
        benchmark::DoNotOptimize(line.chars.data());
    });
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
void BM_ConvertUserWithCsvLine(benchmark::State& state) {
    CompanionLineRound(state, CompanionForm::kCsv);
}
BENCHMARK(BM_ConvertUserWithCsvLine);
void BM_ConvertUserWithJsonLine(benchmark::State& state) {
    CompanionLineRound(state, CompanionForm::kJsonLines);
}
BENCHMARK(BM_ConvertUserWithJsonLine);

// What the main loop adds per user to tell records no board writes.
void BM_FindImplausible(benchmark::State& state) {
    PlausibilityReport report;
    ConvertRound(state, [&report](Board& board, const UserRecord& user, DbfRecord&) {
        CountFindings(report, FindImplausible(user, board.layout));
        benchmark::DoNotOptimize(report);
    });
}
BENCHMARK(BM_FindImplausible);

}  // namespace

BENCHMARK_MAIN();
