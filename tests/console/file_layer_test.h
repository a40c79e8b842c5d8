// The fixture of the file layer's tests, on every platform: each test runs
// in a scratch directory of its own, the current one while it runs.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "console/file_io.h"
#include "run_quilmet.h"

namespace quilmet::console {

class FileLayerTest : public ::testing::Test {
   protected:
    void SetUp() override {
        previous = std::filesystem::current_path();
        // The layer's calls on the disk's own file system, not a tmpfs.
        scratch =
            std::make_unique<quilmet::testing::ScratchDir>(quilmet::testing::ScratchPlace::kDisk);
        std::filesystem::current_path(scratch->path());
    }

    void TearDown() override {
        std::filesystem::current_path(previous);
        scratch.reset();
    }

    static void Make(const std::string& name, std::string_view bytes) {
        std::ofstream out(name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << name;
    }

    static std::string Contents(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static std::string Read(File& file, std::size_t count, IoResult& result) {
        std::string bytes(count, '\0');
        result = ReadBytes(file, bytes.data(), count);
        return bytes;
    }

    std::filesystem::path previous;
    std::unique_ptr<quilmet::testing::ScratchDir> scratch;
    // A File carries its 64 KiB buffer: keep them off the stack.
    std::unique_ptr<File> file = std::make_unique<File>();
    std::unique_ptr<File> other = std::make_unique<File>();
};

// The DOS code that each system error number gives, and the codes the
// message table names, which an error it does not know must never give.
struct SystemErrorCase {
    long error;
    IoResult code;
};
inline void ExpectDosCodes(std::initializer_list<SystemErrorCase> cases) {
    for (const SystemErrorCase& c : cases) {
        EXPECT_EQ(ResultFromSystemError(c.error), c.code) << "error " << c.error;
    }
}
inline const std::set<int> kNamedResultCodes = {0,  2,   3,   4,   5,   6,   12,  15, 16,
                                                17, 100, 101, 102, 103, 104, 105, 106};

}  // namespace quilmet::console
