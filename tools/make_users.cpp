// make_users: writes a USER.BBS of invented but plausible Maximus users, for trying the
// exporter by hand and for tests that want more than a hand-made record or two.
//
//   make_users OUTPUT_PATH COUNT [SEED]
//
// The same COUNT and SEED always give the same bytes, on any host (the users come from
// user_generator.h, which the conversion benchmark shares).
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "user_generator.h"

namespace make_users {

constexpr unsigned long kMaxCount = 1000000;  // 240 MB; far beyond any real board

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
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: make_users OUTPUT_PATH COUNT [SEED]\n");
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
    Record record{};
    for (std::uint64_t i = 0; i < count; ++i) {
        MakeUser(record, static_cast<std::uint32_t>(i), rnd);
        if (std::fwrite(record.data(), 1, record.size(), out) != record.size()) {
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
