// Reading the screen back from the text form that the exporter prints when
// its output is not a terminal: rows of UTF-8, trailing blanks removed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run_quilmet.h"

namespace quilmet::testing {

// The window rows' text column, and the status row.
inline constexpr int kTextColumn = 13;
inline constexpr int kStatusRow = 20;

// The screen as the text form prints it, from a list of 25 rows or fewer.
std::string ScreenText(const std::vector<std::string>& rows);
// Row n (1-based) of a text-form screen; empty when the screen has fewer rows.
std::string ScreenRow(const std::string& screen, int row);
// Row `row` from column `column` (1-based, counted in characters) on.
std::string TextAt(const std::string& screen, int column, int row);

// An empty row of either window, and the row below it, after `text` was
// written from the text column on; what passes column 80 goes on at column 1
// of the row below, as it does on the screen.
std::pair<std::string, std::string> WindowRows(std::string_view text);
// The first of them: a window row holding a text that fits.
std::string WindowRow(std::string_view text);

// The line a failed or stopped run in `dir` writes on standard error when
// that is not the terminal showing the screen: the status message without its
// "<< ERROR >> " prefix, and when it names one of the board's files (or the
// configuration file, by its line) " (in DIR)", where the run looked.
std::string StandardErrorLine(std::string_view statusMessage, const ScratchDir& dir);

// The status window shows `message` on row 20 (and row 21, where it runs on),
// and nothing else: no remains of an earlier text.
::testing::AssertionResult ShowsStatus(const std::string& screen, std::string_view message);

}  // namespace quilmet::testing
