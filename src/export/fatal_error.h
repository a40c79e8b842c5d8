// How a run ends: the one way out, the fatal-error routine that every
// detected failure goes through, and the texts of file errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/file_io.h"
#include "console/text.h"

namespace quilmet::run {

struct Run;

enum ErrorKind : std::uint8_t {
    kMissingFile = 1,
    kTemplateLength = 2,
    kTemplateSum = 3,
    kConfigLine = 4,
    kFileState = 98,  // read past the end, file not open or not assigned
    kFileError = 99,  // the text is the whole message
    kOperatorAbort = 255,
};

enum ExitCode : std::uint8_t {
    kExitNormal = 0,
    kExitMissingFile = 1,
    kExitBadTemplate = 2,
    kExitBadConfig = 3,
    kExitFileError = 4,
    kExitAbort = 9,
};

using FatalMessage = console::BoundedText<240>;

struct IoErrorReport {
    ErrorKind kind;
    console::BoundedText<60> text;
    bool namesFile = false;  // names the file concerned, or its disk: the error line says where
};

// The message that `FatalError` shows, without the "<< ERROR >> " prefix.
FatalMessage ComposeFatalMessage(std::uint8_t kind, std::string_view text, std::int32_t configLine);
// True for the kinds whose message names a file: a missing one, the
// template's length and byte sum, a line of the configuration file.
constexpr bool KindNamesFile(std::uint8_t kind) {
    return kind == kMissingFile || kind == kTemplateLength || kind == kTemplateSum ||
           kind == kConfigLine;
}
// The kind and text that `ReportIoError` passes on for a result code.
IoErrorReport DescribeIoError(std::uint8_t code, std::string_view fileName);

// A file's name as row 20 has room for it: a path longer than
// kShownNameLength characters by its last part (cut to that length where
// it is put into a message).
inline constexpr std::size_t kShownNameLength = 20;
std::string_view ShownFileName(std::string_view path);
// Standard error and --check name the user base by its whole path: its
// messages are composed a second time with this mark where the name goes.
inline constexpr std::string_view kUserBaseMark = "\x01";

// The one way out of a run, whichever way it ends: files still open are
// closed without a word and an unfinished table removed, the cursor is parked
// below the windows and shown, the console finished (the final screen drawn
// or printed), then `standardError`, if any, is written and the program ends
// with `exitCode`.
[[noreturn]] void EndRun(Run& run, int exitCode, std::string_view standardError = {});

// Shows the message on row 20 and ends the run with `exitCode`.
[[noreturn]] void FatalError(Run& run, ErrorKind kind, ExitCode exitCode, std::string_view text);
// The operator's stop: "Abort requested by user......", exit code 9.
[[noreturn]] void OperatorAbort(Run& run);
// A failure of the user base, exit code 4: `screen` for row 20, naming it by
// ShownFileName; `whole` the message with kUserBaseMark for its name, which
// standard error and --check give with its whole path and the directory it
// lies in.
[[noreturn]] void UserBaseError(Run& run, std::string_view screen, std::string_view whole);
// A failed operation on a file written beside the table, named by its path
// as the user base is: row 20 by ShownFileName, standard error and --check
// by the whole path and the directory it lies in; a full disk names the file
// too, "The disk seems to be full!! (users.csv)".
[[noreturn]] void WrittenFileError(Run& run, std::uint8_t code, std::string_view path);
// Turns a failed file operation's result code into a message; never returns.
// kIoStopped, an operation given up for a stop, is the operator's abort
// instead, here and in `RuntimeErrorStop`.
[[noreturn]] void ReportIoError(Run& run, std::uint8_t code, std::string_view fileName);
// The run time's standard error stop for the few operations not checked by
// the program: "Runtime error N" on standard error, exit status N.
[[noreturn]] void RuntimeErrorStop(Run& run, console::IoResult code);

// A file operation's check: a failure goes to `ReportIoError` with the low
// 8 bits of its result code and the name of the file concerned.
inline void CheckIo(Run& run, console::IoResult result, std::string_view fileName) {
    if (result != console::kIoOk) ReportIoError(run, static_cast<std::uint8_t>(result), fileName);
}
// The same for the operations left to the run time: a failure is its
// standard error stop.
inline void CheckRuntimeIo(Run& run, console::IoResult result) {
    if (result != console::kIoOk) RuntimeErrorStop(run, result);
}

}  // namespace quilmet::run
