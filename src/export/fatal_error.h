// The one way a detected failure ends the run, and the texts of file errors.
#pragma once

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
    kFileState = 98,   // read past the end, file not open or not assigned
    kFileError = 99,   // the text is the whole message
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
};

// The message that `FatalError` shows, without the "<< ERROR >> " prefix.
FatalMessage ComposeFatalMessage(std::uint8_t kind, std::string_view text, std::int16_t configLine);
// The kind and text that `ReportIoError` passes on for a result code.
IoErrorReport DescribeIoError(std::uint8_t code, std::string_view fileName);

// Shows the message on row 20, closes the data files, restores the cursor
// and ends the program with `exitCode`. Never returns.
[[noreturn]] void FatalError(Run& run, std::uint8_t kind, std::uint8_t exitCode,
                             std::string_view text);
// Turns a failed file operation's result code into a message; never returns.
[[noreturn]] void ReportIoError(Run& run, std::uint8_t code, std::string_view fileName);
// The run time's standard error stop for the few operations not checked by
// the program: "Runtime error N" on standard error, exit status N.
[[noreturn]] void RuntimeErrorStop(Run& run, console::IoResult code);

}  // namespace quilmet::run
