/*
 * Rebuilds the rows a test expects from a message and compares them with rows cut out of a printed
 * screen. Columns are counted in characters, so UTF-8 rows are first split into one string per
 * character, changed or read by index, then joined again without trailing blanks. The status check
 * builds both window rows this way and looks for them in the screen text. The standard error line
 * is derived from the same status message.
 */
#include "screen_text.h"

#include <sstream>

namespace quilmet::testing {

namespace {

// One string per character of a UTF-8 row.
std::vector<std::string> Characters(std::string_view row) {
    std::vector<std::string> characters;
    for (std::size_t at = 0; at < row.size();) {
        // A character runs from its first byte over the continuation bytes (10xxxxxx) after it:
        // "│", three bytes long, becomes one entry.
        std::size_t end = at + 1;
        while (end < row.size() && (static_cast<unsigned char>(row[end]) & 0xC0) == 0x80) ++end;
        characters.emplace_back(row.substr(at, end - at));
        at = end;
    }
    return characters;
}

std::string Joined(const std::vector<std::string>& characters) {
    std::string row;
    for (const std::string& character : characters) row += character;
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
}

}  // namespace

std::string ScreenText(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows) text += row + "\n";
    return text;
}

std::string ScreenRow(const std::string& screen, int row) {
    std::istringstream lines(screen);
    std::string line;
    // Rows count from 1, so a row of 0 or less matches no line and gives the empty string too.
    for (int n = 1; std::getline(lines, line); ++n) {
        if (n == row) return line;
    }
    return {};
}

std::string TextAt(const std::string& screen, int column, int row) {
    const std::vector<std::string> characters = Characters(ScreenRow(screen, row));
    std::string text;
    // `column` must be at least 1; a column past the row's end gives an empty text.
    for (std::size_t i = static_cast<std::size_t>(column - 1); i < characters.size(); ++i) {
        text += characters[i];
    }
    return text;
}

std::pair<std::string, std::string> WindowRows(std::string_view text) {
    const std::string empty = std::string("          │").append(59, ' ').append("│");
    std::vector<std::string> rows[2] = {Characters(empty), Characters(empty)};
    // The frame ends at column 71; padding to 80 lets every cell of the row be indexed below.
    for (auto& row : rows) row.resize(80, " ");
    std::size_t cell = kTextColumn - 1;
    for (char c : text) {
        // Each byte fills one cell, starting at cell 12. The 59th overwrites the right border, the
        // 69th lands at column 1 of the second row, and whatever passes cell 159 is dropped.
        if (cell < 160) rows[cell / 80][cell % 80] = std::string(1, c);
        ++cell;
    }
    return {Joined(rows[0]), Joined(rows[1])};
}

std::string WindowRow(std::string_view text) { return WindowRows(text).first; }

std::string StandardErrorLine(std::string_view statusMessage, const ScratchDir& dir) {
    constexpr std::string_view kPrefix = "<< ERROR >> ";
    if (statusMessage.substr(0, kPrefix.size()) == kPrefix)
        statusMessage.remove_prefix(kPrefix.size());
    // The full disk's line says which disk, by its directory.
    bool namesFile = statusMessage.substr(0, 17) == "Config file error" ||
                     statusMessage == "The disk seems to be full!!";
    // The files of the boards, and the companions' names the tests give.
    for (std::string_view name :
         {"USER.BBS", "UL_BLANK.DBF", "USERLOG.DBF", "QUILMET.CFG", "users.csv", "users.jsonl"}) {
        if (statusMessage.find(name) != std::string_view::npos) namesFile = true;
    }
    std::string line = std::string("quilmet: ").append(statusMessage);
    if (namesFile) line.append(" (in ").append(DirectoryAsShown(dir)).append(")");
    return line.append("\n");
}

::testing::AssertionResult ShowsStatus(const std::string& screen, std::string_view message) {
    const auto [row20, row21] = WindowRows(message);
    // Whole rows are compared, the second even for a short message, which then expects it to be an
    // empty window row.
    if (ScreenRow(screen, kStatusRow) == row20 && ScreenRow(screen, kStatusRow + 1) == row21) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the status window should read\n"
                                         << row20 << "\n"
                                         << row21 << "\nbut the screen is\n"
                                         << screen;
}

}  // namespace quilmet::testing
