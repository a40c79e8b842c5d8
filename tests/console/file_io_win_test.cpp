// The file layer on Windows: GetLastError numbers to DOS result codes, the
// names in code page 437 under the system's case
// folding, opens beside a board that holds USER.BBS, and the replacement of
// the table: the owner's alone, removed by the system until it is
// committed, patient with a program that holds the old table.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "console/file_io.h"
#include "console/file_replacement.h"
#include "file_layer_test.h"

namespace quilmet::console {
namespace {

namespace fs = std::filesystem;

// --------------------------------------------------------- result codes

TEST(ResultFromSystemErrorTest, WindowsNumbers) {
    ExpectDosCodes({
        // The DOS numbers already, message rows and others.
        {ERROR_FILE_NOT_FOUND, 2},
        {ERROR_PATH_NOT_FOUND, 3},
        {ERROR_TOO_MANY_OPEN_FILES, 4},
        {ERROR_ACCESS_DENIED, 5},
        {ERROR_INVALID_HANDLE, 6},
        {ERROR_INVALID_ACCESS, 12},
        {ERROR_INVALID_DRIVE, 15},
        {ERROR_CURRENT_DIRECTORY, 16},
        {ERROR_NOT_SAME_DEVICE, 17},
        {ERROR_WRITE_PROTECT, 19},
        {ERROR_SHARING_VIOLATION, 32},
        {ERROR_LOCK_VIOLATION, 33},
        {ERROR_FILE_EXISTS, 80},
        // A full disk, however the system says it.
        {ERROR_HANDLE_DISK_FULL, 101},
        {ERROR_DISK_FULL, 101},
        {665, 101},
        {1295, 101},
        // Names the system cannot take.
        {ERROR_INVALID_NAME, 3},
        {ERROR_FILENAME_EXCED_RANGE, 3},
        {ERROR_DIRECTORY, 3},
        // Above 255, mapped to what they mean.
        {ERROR_ALREADY_EXISTS, 80},
        {ERROR_UNABLE_TO_REMOVE_REPLACED, 5},
        {ERROR_CANT_ACCESS_FILE, 5},
        {ERROR_USER_MAPPED_FILE, 5},
    });
}

TEST(ResultFromSystemErrorTest, OtherErrorsGiveACodeOfNoNamedRow) {
    // The callers keep the low 8 bits: a number above 255 must not reach
    // them as it is (267 would read as 11), nor as a named row.
    const std::set<int>& named = kNamedResultCodes;
    for (long error :
         {0L, 100L, 101L, 102L, 103L, 104L, 105L, 106L, 258L, 514L, 770L, 1117L, 1392L, 4390L}) {
        EXPECT_EQ(named.count(ResultFromSystemError(error)), 0u) << "error " << error;
    }
    for (long error = 256; error < 0x10000; ++error) {
        const IoResult code = ResultFromSystemError(error);
        ASSERT_LE(code, 255) << "error " << error;
        ASSERT_TRUE(named.count(code) == 0 || code == 3 || code == 5 || code == 101)
            << "error " << error << " gives " << code;
    }
}

// ------------------------------------------------------------------ names

// A message names a file by its own name where the path is too long: a
// backslash, a slash and a drive's colon each end a directory part.
TEST(FileNameOfTest, WhatFollowsTheLastSeparator) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"USER.BBS", "USER.BBS"},
        {"C:\\MAX\\DATA\\USERS\\USER.BBS", "USER.BBS"},
        {"..\\maxdata/users\\user.bbs", "user.bbs"},
        {"\\\\server\\bbs\\USER.BBS", "USER.BBS"},
        {"C:USER.BBS", "USER.BBS"},
        {"max\\", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
}

// --------------------------------------------------------------- opening

TEST_F(FileLayerTest, OpensBesideABoardThatHoldsTheUserFile) {
    Make("USER.BBS", std::string(480, 'u'));
    // The board has the file open for reading and writing, and lets others
    // read and write it too.
    HANDLE board =
        CreateFileW(L"USER.BBS", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(board, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FileExists("USER.BBS"));
    IoResult unchecked = 99;
    EXPECT_EQ(FileSizeOf("USER.BBS", unchecked), 480);
    EXPECT_EQ(unchecked, kIoOk);
    ASSERT_EQ(OpenFile(*file, "USER.BBS", FileAccess::kReadWrite), kIoOk);
    IoResult result;
    EXPECT_EQ(Read(*file, 240, result), std::string(240, 'u'));
    EXPECT_EQ(result, kIoOk);
    EXPECT_EQ(CloseFile(*file), kIoOk);
    CloseHandle(board);
}

// ----------------------------------------------------------------- names

TEST_F(FileLayerTest, NamesAreCodePage437AndFoldAsTheSystemFolds) {
    // "ÄRGER.CFG" in code page 437 is 0x8E "RGER.CFG"; its lower case 0x84.
    Make("plain.txt", "");
    HANDLE made = CreateFileW(L"\u00C4RGER.CFG", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    CloseHandle(made);
    // A name the code page cannot spell.
    made = CreateFileW(L"\u0416.cfg", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    CloseHandle(made);

    EXPECT_TRUE(FileExists("\x8ERGER.CFG"));
    EXPECT_TRUE(FileExists("\x84rger.cfg"));
    EXPECT_EQ(ResolveName("\x84rger.cfg").View(), "\x8ERGER.CFG") << "the entry's own spelling";
    EXPECT_EQ(ResolveName("PLAIN.TXT").View(), "plain.txt");
    ASSERT_EQ(OpenFile(*file, "\x84RGER.CFG", FileAccess::kReadWrite), kIoOk);
    EXPECT_EQ(file->path.View(), "\x8ERGER.CFG");
    EXPECT_EQ(CloseFile(*file), kIoOk);
    // The find-first search matches wildcards; what the code page cannot
    // spell stays as it was asked for.
    EXPECT_TRUE(FileExists("*.CFG"));
    EXPECT_TRUE(FileExists("?.cfg"));
    EXPECT_EQ(ResolveName("?.cfg").View(), "?.cfg");
    EXPECT_FALSE(FileExists("*.BBS"));
}

// --------------------------------------------------------- the replacement

// The directory's entries, sorted.
std::set<std::string> Entries() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
        names.insert(entry.path().filename().string());
    return names;
}

class ReplacementTest : public FileLayerTest {
   protected:
    // A new table begun over an old one that a reader has open, letting
    // others read it but not write or delete it; returns the reader's handle.
    HANDLE BeginOverAHeldTable() {
        Make("USERLOG.DBF", "previous");
        HANDLE reader = CreateFileW(L"USERLOG.DBF", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(reader, INVALID_HANDLE_VALUE);
        EXPECT_EQ(BeginReplacement(*file, "USERLOG.DBF", *replacement), kIoOk);
        EXPECT_EQ(WriteBytes(*file, "new table", 9), kIoOk);
        return reader;
    }

    std::unique_ptr<Replacement> replacement = std::make_unique<Replacement>();
};

TEST_F(ReplacementTest, TemporaryFileGoesWithItsHandleUntilCommitted) {
    Make("USERLOG.DBF", "previous");
    ASSERT_EQ(BeginReplacement(*file, "USERLOG.DBF", *replacement), kIoOk);
    ASSERT_EQ(WriteBytes(*file, "new table", 9), kIoOk);
    ASSERT_EQ(FlushFile(*file), kIoOk);
    const std::string temporary = fs::path(replacement->temporary.data()).filename().string();
    EXPECT_EQ(temporary.substr(0, 13), ".USERLOG.DBF.") << temporary;
    // The handle closed as a killed process's handles are: nothing stays.
    AbandonFile(*file);
    EXPECT_EQ(Entries(), std::set<std::string>{"USERLOG.DBF"});
    EXPECT_EQ(Contents("USERLOG.DBF"), "previous");
}

TEST_F(ReplacementTest, CommitPutsTheNewTableInPlace) {
    for (bool tableExists : {false, true}) {
        SCOPED_TRACE(tableExists ? "a previous table" : "no table yet");
        if (tableExists) Make("userlog.dbf", "previous");
        ASSERT_EQ(BeginReplacement(*file, "USERLOG.DBF", *replacement), kIoOk);
        ASSERT_EQ(WriteBytes(*file, "new table", 9), kIoOk);
        ASSERT_EQ(CommitReplacement(*file, *replacement), kIoOk);
        EXPECT_FALSE(replacement->active);
        EXPECT_EQ(Contents("USERLOG.DBF"), "new table");
        // A lower-case table keeps its spelling.
        EXPECT_EQ(Entries(), std::set<std::string>{tableExists ? "userlog.dbf" : "USERLOG.DBF"});
        fs::remove("USERLOG.DBF");
    }
}

TEST_F(ReplacementTest, NewTableIsItsOwnersAlone) {
    ASSERT_EQ(BeginReplacement(*file, "USERLOG.DBF", *replacement), kIoOk);
    ASSERT_EQ(CommitReplacement(*file, *replacement), kIoOk);

    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    alignas(8) std::array<std::uint8_t, 256> user{};
    DWORD length = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()),
                                    &length));
    CloseHandle(token);
    PSID owner = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    alignas(8) std::array<std::uint8_t, SECURITY_MAX_SID_SIZE> systemSid{};
    DWORD systemSize = static_cast<DWORD>(systemSid.size());
    ASSERT_TRUE(CreateWellKnownSid(WinLocalSystemSid, nullptr, systemSid.data(), &systemSize));

    alignas(8) std::array<std::uint8_t, 4096> descriptor{};
    ASSERT_TRUE(GetFileSecurityW(L"USERLOG.DBF", DACL_SECURITY_INFORMATION, descriptor.data(),
                                 static_cast<DWORD>(descriptor.size()), &length));
    BOOL present = FALSE, defaulted = FALSE;
    ACL* acl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor.data(), &present, &acl, &defaulted));
    ASSERT_TRUE(present && acl != nullptr) << "no DACL: everyone may read the passwords";
    // The owner has the table; nobody else but the system (which Wine
    // names beside the owner) is let in.
    bool ownerAllowed = false;
    for (DWORD index = 0; index < acl->AceCount; ++index) {
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(acl, index, &ace));
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if (EqualSid(sid, owner)) {
            ownerAllowed = (allowed->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS;
            continue;
        }
        EXPECT_TRUE(EqualSid(sid, systemSid.data()))
            << "entry " << index << " lets someone else in";
    }
    EXPECT_TRUE(ownerAllowed);
}

// Held, the table cannot be opened for writing: its read-only attribute
// tells that the commit could never replace it.
TEST_F(ReplacementTest, HeldReadOnlyTableIsRefusedAtOnce) {
    Make("USERLOG.DBF", "previous");
    ASSERT_TRUE(SetFileAttributesW(L"USERLOG.DBF", FILE_ATTRIBUTE_READONLY));
    HANDLE reader = CreateFileW(L"USERLOG.DBF", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(BeginReplacement(*file, "USERLOG.DBF", *replacement), kIoAccessDenied);
    CloseHandle(reader);
    EXPECT_FALSE(IsOpen(*file));
    SetFileAttributesW(L"USERLOG.DBF", FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(Entries(), std::set<std::string>{"USERLOG.DBF"});
    EXPECT_EQ(Contents("USERLOG.DBF"), "previous");
}

TEST_F(ReplacementTest, CommitWaitsForAReaderThatLetsGo) {
    HANDLE reader = BeginOverAHeldTable();
    std::thread letGo([reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        CloseHandle(reader);
    });
    const IoResult result = CommitReplacement(*file, *replacement);
    letGo.join();
    EXPECT_EQ(result, kIoOk);
    EXPECT_EQ(Contents("USERLOG.DBF"), "new table");
    EXPECT_EQ(Entries(), std::set<std::string>{"USERLOG.DBF"});
}

TEST_F(ReplacementTest, ReaderThatNeverLetsGoFailsTheCommitAndKeepsTheTable) {
    HANDLE reader = BeginOverAHeldTable();
    const IoResult result = CommitReplacement(*file, *replacement);
    EXPECT_EQ(result, 32) << "the DOS sharing violation";
    AbandonReplacement(*file, *replacement);
    CloseHandle(reader);
    EXPECT_EQ(Contents("USERLOG.DBF"), "previous");
    EXPECT_EQ(Entries(), std::set<std::string>{"USERLOG.DBF"});
}

}  // namespace
}  // namespace quilmet::console
