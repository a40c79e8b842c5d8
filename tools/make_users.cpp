// make_users: writes a USER.BBS of invented but plausible Maximus users, for trying the
// exporter by hand and for tests that want more than a hand-made record or two.
//
//   make_users [--maximus3] OUTPUT_PATH COUNT [SEED]
//
// The same COUNT and SEED always give the same bytes, on any host (the users come from
// user_generator.h, which the conversion benchmark shares). --maximus3 writes the same users
// as Maximus 3 keeps them, in 460-byte records.
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "user_generator.h"

namespace make_users {

constexpr unsigned long kMaxCount = 1000000;  // 460 MB at most; far beyond any real board
// The seed of the Maximus 3 records' own bytes, beside the users' SEED.
constexpr std::uint64_t kMaximus3Stream = 0x4D41583330325553ULL;

bool ParseNumber(std::string_view text, std::uint64_t max, std::uint64_t& value) {
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && stop == end && value <= max;
}

int Fail(const char* what, const char* path) {
    std::fprintf(stderr, "make_users: %s %s: %s\n", what, path, std::strerror(errno));
    return 1;
}

int Run(int argc, char** argv) {
    const bool maximus3 = argc > 1 && std::string_view(argv[1]) == "--maximus3";
    if (maximus3) {
        --argc;
        ++argv;
    }
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: make_users [--maximus3] OUTPUT_PATH COUNT [SEED]\n");
        return 1;
    }
    const char* path = argv[1];
    std::uint64_t count = 0;
    if (!ParseNumber(argv[2], kMaxCount, count)) {
        std::fprintf(stderr, "make_users: COUNT must be a whole number from 0 to %lu, not \"%s\"\n",
                     kMaxCount, argv[2]);
        return 1;
    }
    std::uint64_t seed = 1;
    if (argc == 4 && !ParseNumber(argv[3], UINT64_MAX, seed)) {
        std::fprintf(stderr, "make_users: SEED must be a whole number, not \"%s\"\n", argv[3]);
        return 1;
    }

    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) return Fail("cannot create", path);
    Random rnd{seed};
    Random extras{seed ^ kMaximus3Stream};
    Record record{};
    Maximus3Record record3{};
    for (std::uint64_t i = 0; i < count; ++i) {
        MakeUser(record, static_cast<std::uint32_t>(i), rnd);
        if (maximus3) MakeMaximus3User(record3, record, extras);
        const std::uint8_t* bytes = maximus3 ? record3.data() : record.data();
        const std::size_t size = maximus3 ? record3.size() : record.size();
        if (std::fwrite(bytes, 1, size, out) != size) {
            int saved = errno;
            std::fclose(out);
            errno = saved;
            return Fail("cannot write", path);
        }
    }
    // What is left of a failed file stays: the path may name something that was never ours.
    if (std::fclose(out) != 0) return Fail("cannot finish", path);
    return 0;
}

}  // namespace make_users

int main(int argc, char** argv) { return make_users::Run(argc, argv); }
