// The file layer on POSIX systems: errno to DOS result codes, permission
// bits, and names that differ only in case, which a POSIX directory can
// hold side by side.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <system_error>

#include "console/file_io.h"
#include "file_layer_test.h"

namespace quilmet::console {
namespace {

namespace fs = std::filesystem;

// --------------------------------------------------------- result codes

TEST(ResultFromSystemErrorTest, DosNumbers) {
    ExpectDosCodes({
        {ENOENT, 2},
        {ENOTDIR, 3},
        {EMFILE, 4},
        {EACCES, 5},
        {EPERM, 5},
        {EROFS, 5},
        {EISDIR, 5},
        {EBADF, 6},
        {ENOSPC, 101},
    });
}

TEST(ResultFromSystemErrorTest, OtherErrorsGiveACodeOfNoNamedRow) {
    // The codes that the error message table names; anything else must show
    // as an unknown error, and never as success. The message table sees only
    // the low 8 bits.
    const std::set<int>& named = kNamedResultCodes;
    for (int error : {0, EIO, EINVAL, EXDEV, ENXIO, ENODEV, ESPIPE, ENOMEM, E2BIG}) {
        IoResult code = ResultFromSystemError(error);
        EXPECT_EQ(named.count(code), 0u) << "errno " << error << " gives " << code;
        EXPECT_EQ(named.count(code & 0xFF), 0u) << "errno " << error << " gives " << code;
    }
}

// ------------------------------------------------------------------ names

// A message names a file by its own name where the path is too long: here
// only the slash separates, and a backslash is a byte of the name.
TEST(FileNameOfTest, WhatFollowsTheLastSlash) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"USER.BBS", "USER.BBS"},         {"/var/max/data/users/user.db", "user.db"},
        {"../max//user.bbs", "user.bbs"}, {"max\\user.bbs", "max\\user.bbs"},
        {"C:USER.BBS", "C:USER.BBS"},     {"max/", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
}

// ------------------------------------------------------------ permissions

TEST_F(FileLayerTest, ReadOnlyFileIsReadButRefusesReadWriteOpen) {
    // Root opens a read-only file for writing: as root, the checks run in a
    // child that has become user nobody, owner of the directory. The child
    // prints its failures as they happen and tells the outcome by its exit.
    const bool asNobody = ::geteuid() == 0;
    if (asNobody) {
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr) << "no user nobody";
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        ASSERT_EQ(::chown(scratch->path().c_str(), uid, gid), 0) << std::strerror(errno);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0) << std::strerror(errno);
        if (child > 0) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child) << std::strerror(errno);
            ASSERT_TRUE(WIFEXITED(status)) << "the child ended with status " << status;
            EXPECT_NE(WEXITSTATUS(status), 2) << "the child could not become user nobody";
            EXPECT_EQ(WEXITSTATUS(status), 0) << "the checks failed as user nobody (see above)";
            return;
        }
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(uid, uid, uid) != 0) {
            ::_exit(2);
        }
    }
    [&] {
        Make("locked.dbf", "abc");
        std::error_code error;  // no exception may leave the child
        fs::permissions("locked.dbf", fs::perms::owner_read, error);
        EXPECT_FALSE(error) << error.message();
        EXPECT_EQ(OpenFile(*file, "locked.dbf", FileAccess::kReadWrite), kIoAccessDenied);
        for (FileAccess reading : {FileAccess::kReadOnly, FileAccess::kReadFile}) {
            EXPECT_EQ(OpenFile(*file, "locked.dbf", reading), kIoOk);
            EXPECT_EQ(CloseFile(*file), kIoOk);
        }
        IoResult unchecked = kIoOk;
        EXPECT_EQ(FileSizeOf("locked.dbf", unchecked), 3);
        EXPECT_EQ(unchecked, kIoOk);
    }();
    if (asNobody) ::_exit(HasFailure() ? 1 : 0);
}

// A data file is a plain file: a directory, a FIFO or a device under its name
// is refused at once (a FIFO without waiting for a writer), as is its size.
TEST_F(FileLayerTest, DataFileOpenRefusesWhatIsNoPlainFile) {
    ASSERT_TRUE(fs::create_directory("USER.BBS"));
    ASSERT_EQ(::mkfifo("UL_BLANK.DBF", 0600), 0) << std::strerror(errno);
    ASSERT_EQ(::symlink("/dev/null", "device.dbf"), 0) << std::strerror(errno);
    for (const char* name : {"USER.BBS", "UL_BLANK.DBF", "device.dbf"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(OpenFile(*file, name, FileAccess::kReadFile), kIoAccessDenied);
        EXPECT_FALSE(IsOpen(*file));
        IoResult unchecked = kIoOk;
        EXPECT_EQ(FileSizeOf(name, unchecked), -1);
        EXPECT_EQ(unchecked, kIoOk);
    }
}

// ------------------------------------------------------ name resolution

TEST_F(FileLayerTest, ResolveNameIgnoresTheCaseOfLetters) {
    const struct {
        const char* what;
        std::initializer_list<const char*> entries;
        const char* name;
        const char* resolved;
    } cases[] = {
        {"exact", {"USER.BBS"}, "USER.BBS", "USER.BBS"},
        {"lower-case copy from DOS", {"user.bbs"}, "USER.BBS", "user.bbs"},
        {"exact preferred", {"USER.BBS", "user.bbs"}, "USER.BBS", "USER.BBS"},
        {"exact preferred, lower case", {"USER.BBS", "user.bbs"}, "user.bbs", "user.bbs"},
        // Made in both orders, so that a look-up taking the directory's
        // first fails on a file system that lists in either order.
        {"first in byte order", {"user.bbs", "User.Bbs"}, "USER.BBS", "User.Bbs"},
        {"first in byte order, made first", {"User.Bbs", "user.bbs"}, "USER.BBS", "User.Bbs"},
        {"first of three", {"usER.BBS", "user.bbs", "uSER.BBS"}, "USER.bbs", "uSER.BBS"},
        {"first of three, made first",
         {"uSER.BBS", "user.bbs", "usER.BBS"},
         "USER.bbs",
         "uSER.BBS"},
        {"nothing there", {}, "USER.BBS", "USER.BBS"},
        {"different name", {"USER.BBX", "user.bbs.bak", "user.bb"}, "USER.BBS", "USER.BBS"},
        {"a directory counts", {"Examples/"}, "EXAMPLES", "Examples"},
        // Only a to z fold: '[' and '{' differ by the case bit but are no letters.
        {"no letters", {"a{b"}, "A[B", "A[B"},
        {"code page letters stay", {"\x81.cfg"}, "\x9A.CFG", "\x9A.CFG"},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string directory = "case" + std::to_string(++number);
        fs::create_directory(directory);
        fs::current_path(directory);
        for (std::string entry : c.entries) {
            if (entry.back() == '/') {
                fs::create_directory(entry);
            } else {
                Make(entry, entry);
            }
        }
        EXPECT_EQ(ResolveName(c.name).View(), c.resolved);
        fs::current_path("..");
    }
}

}  // namespace
}  // namespace quilmet::console
