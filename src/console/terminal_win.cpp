// The console on Windows: the screen model written into the console window
// cell by cell, the keyboard read as console input events, and the
// console's control events (Ctrl-C, Ctrl-Break, closing the window, logoff,
// shutdown) turned into an abort request.
#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "console/console.h"
#include "console/cp437.h"
#include "console/terminal_calls.h"

namespace quilmet::console {

namespace {

std::atomic<bool> abortRequested{false};
// Set once the run has cleaned up; on close, logoff and shutdown the
// system ends the process as soon as the control handler returns, so the
// handler waits for it (the system allows a few seconds).
HANDLE cleanedUp = nullptr;
constexpr DWORD kCleanUpWaitMs = 10'000;

HANDLE screenHandle = INVALID_HANDLE_VALUE;
HANDLE keyboardHandle = INVALID_HANDLE_VALUE;

// What the console had at start-up, put back on every way out.
WORD savedAttributes = 0x07;
DWORD cursorSize = 25;
DWORD savedInputMode = 0;
bool inputModeChanged = false;

// The window's top-left cell in the console's buffer: where row 1,
// column 1 of the screen is drawn.
COORD origin = {0, 0};
SHORT windowColumns = 0;
SHORT windowRows = 0;

std::array<CHAR_INFO, kScreenCells> cellsOut{};

BOOL WINAPI OnControl(DWORD event) {
    abortRequested.store(true);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    // Closing the window, logoff, shutdown: the run ends at its next poll.
    if (cleanedUp != nullptr) WaitForSingleObject(cleanedUp, kCleanUpWaitMs);
    return TRUE;
}

bool IsConsole(HANDLE handle) {
    DWORD mode;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

// UTF-8 bytes to a console, which takes UTF-16: in pieces that end on a
// whole character.
void WriteUtf8ToConsole(HANDLE handle, std::string_view bytes) {
    constexpr std::size_t kPiece = 4096;
    std::array<wchar_t, kPiece> wide;
    while (!bytes.empty()) {
        std::size_t length = bytes.size() < kPiece ? bytes.size() : kPiece;
        while (length < bytes.size() && length > 0 &&
               (static_cast<unsigned char>(bytes[length]) & 0xC0) == 0x80) {
            --length;
        }
        if (length == 0) return;
        int count = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(length),
                                        wide.data(), static_cast<int>(wide.size()));
        if (count <= 0) return;
        DWORD written = 0;
        if (!WriteConsoleW(handle, wide.data(), static_cast<DWORD>(count), &written, nullptr))
            return;
        bytes.remove_prefix(length);
    }
}

void WriteAll(HANDLE handle, std::string_view bytes) {
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return;
    if (IsConsole(handle)) {
        WriteUtf8ToConsole(handle, bytes);
        return;
    }
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written == 0) {
            return;
        }
        bytes.remove_prefix(written);
    }
}

// The attribute byte of the text screen is the console's own: blue, green
// and red in bits 0 to 2, intensity in bit 3, the background above; the
// blink bit becomes BACKGROUND_INTENSITY, as on a VGA with blinking off.
WORD ConsoleAttribute(std::uint8_t attribute, bool colour) {
    return colour ? static_cast<WORD>(attribute) : savedAttributes;
}

// Blanks the whole window, as a DOS program's clear screen did.
void ClearWindow(WORD attribute) {
    for (SHORT row = 0; row < windowRows; ++row) {
        COORD start = {origin.X, static_cast<SHORT>(origin.Y + row)};
        DWORD done = 0;
        FillConsoleOutputCharacterW(screenHandle, L' ', static_cast<DWORD>(windowColumns), start,
                                    &done);
        FillConsoleOutputAttribute(screenHandle, attribute, static_cast<DWORD>(windowColumns),
                                   start, &done);
    }
}

}  // namespace

// Writes the cells that changed since the last draw, in the one rectangle
// that holds them all, then places the cursor.
void DrawScreen(Console& console) {
    const Screen& screen = console.screen;
    TerminalView& view = console.view;
    if (!view.drawn)
        ClearWindow(ConsoleAttribute(MakeAttribute(kLightGrey, kBlack), console.colour));

    // 0-based bounds of the changed cells. Rows beyond the window's last
    // are left out (row 25, empty in every run, on a window of 24 rows).
    int left = kScreenColumns, right = -1, top = kScreenRows, bottom = -1;
    CellWalk walk;
    int column = 0, row = 0;
    while (NextChangedCell(screen, view, walk, column, row)) {
        const Cell& cell = CellAt(screen, column, row);
        if (column - 1 < left) left = column - 1;
        if (column - 1 > right) right = column - 1;
        if (row - 1 < top) top = row - 1;
        if (row - 1 > bottom) bottom = row - 1;
        CHAR_INFO& out =
            cellsOut[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
        out.Char.UnicodeChar = static_cast<WCHAR>(kCp437ToUnicode[cell.character]);
        out.Attributes = ConsoleAttribute(cell.attribute, console.colour);
    }
    view.drawn = true;
    if (right >= 0) {
        SMALL_RECT region = {
            static_cast<SHORT>(origin.X + left), static_cast<SHORT>(origin.Y + top),
            static_cast<SHORT>(origin.X + right), static_cast<SHORT>(origin.Y + bottom)};
        WriteConsoleOutputW(screenHandle, cellsOut.data(), {kScreenColumns, kScreenRows},
                            {static_cast<SHORT>(left), static_cast<SHORT>(top)}, &region);
    }

    COORD cursor = {static_cast<SHORT>(origin.X + screen.cursorColumn - 1),
                    static_cast<SHORT>(origin.Y + screen.cursorRow - 1)};
    SetConsoleCursorPosition(screenHandle, cursor);
    int visible = CursorVisible(screen) ? 1 : 0;
    if (view.cursorVisible != visible) {
        CONSOLE_CURSOR_INFO shape = {cursorSize, visible ? TRUE : FALSE};
        SetConsoleCursorInfo(screenHandle, &shape);
        view.cursorVisible = visible;
    }
}

bool PrepareKeyboard() {
    keyboardHandle = GetStdHandle(STD_INPUT_HANDLE);
    if (keyboardHandle == INVALID_HANDLE_VALUE || keyboardHandle == nullptr ||
        !GetConsoleMode(keyboardHandle, &savedInputMode)) {
        return false;
    }
    // Ctrl-C arrives as the character 3, like every other key. Quick edit
    // is off while the run goes on: a click into the window would select
    // text and hold the program until a key is pressed.
    DWORD mode =
        (savedInputMode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_QUICK_EDIT_MODE |
                                              ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT)) |
        ENABLE_EXTENDED_FLAGS;
    inputModeChanged = SetConsoleMode(keyboardHandle, mode) != 0;
    return true;
}

void RestoreKeyboard() {
    if (!inputModeChanged) return;
    SetConsoleMode(keyboardHandle, savedInputMode);
    inputModeChanged = false;
}

namespace {

bool IsModifierKey(WORD key) {
    switch (key) {
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL:
        case VK_LWIN:
        case VK_RWIN: return true;
        default: return false;
    }
}

// The character of one key-down event: kEscapeKey for Esc (which Wine delivers
// without a character), 3 for Ctrl-C, 0 for a key without a character
// (arrows, function keys); -1 for a modifier on its own.
int KeyCharacter(const KEY_EVENT_RECORD& key) {
    if (key.wVirtualKeyCode == VK_ESCAPE) return kEscapeKey;
    if (IsModifierKey(key.wVirtualKeyCode)) return -1;
    const WCHAR character = key.uChar.UnicodeChar;
    const bool control = (key.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
    if (character == 0 && control && key.wVirtualKeyCode == 'C') return 3;
    return character;
}

}  // namespace

TerminalFacts StartTerminal() {
    cleanedUp = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnControl, TRUE);

    TerminalFacts facts;
    screenHandle = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO buffer;
    facts.outputIsTerminal = screenHandle != INVALID_HANDLE_VALUE && screenHandle != nullptr &&
                             GetConsoleScreenBufferInfo(screenHandle, &buffer);
    if (facts.outputIsTerminal) {
        origin = {buffer.srWindow.Left, buffer.srWindow.Top};
        windowColumns = static_cast<SHORT>(buffer.srWindow.Right - buffer.srWindow.Left + 1);
        windowRows = static_cast<SHORT>(buffer.srWindow.Bottom - buffer.srWindow.Top + 1);
        savedAttributes = buffer.wAttributes;
        CONSOLE_CURSOR_INFO cursor;
        if (GetConsoleCursorInfo(screenHandle, &cursor) && cursor.dwSize >= 1 &&
            cursor.dwSize <= 100) {
            cursorSize = cursor.dwSize;
        }
    }
    facts.columns = windowColumns;
    facts.rows = windowRows;
    // A process has one console: standard error on a console is the window
    // that shows the screen.
    DWORD errorMode = 0;
    const HANDLE errorHandle = GetStdHandle(STD_ERROR_HANDLE);
    facts.errorIsScreen = errorHandle != INVALID_HANDLE_VALUE && errorHandle != nullptr &&
                          GetConsoleMode(errorHandle, &errorMode);
    return facts;
}

std::int64_t ClockMs() {
    static LARGE_INTEGER frequency = {};
    if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart / frequency.QuadPart * 1000 +
           now.QuadPart % frequency.QuadPart * 1000 / frequency.QuadPart;
}

void EndDrawing(Console&) {
    // What is written after us comes in the colours the console had.
    SetConsoleTextAttribute(screenHandle, savedAttributes);
}

void WriteScreenOutput(Console& console) {
    WriteAll(screenHandle, console.out.View());
    console.out.size = 0;
}

void ConsoleFinished() {
    if (cleanedUp != nullptr) SetEvent(cleanedUp);
}

int NextKey(Console&) {
    // Key-up, mouse, focus and size events are passed over; Wine needs the
    // wait before the read, which would otherwise block.
    while (WaitForSingleObject(keyboardHandle, 0) == WAIT_OBJECT_0) {
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputW(keyboardHandle, &record, 1, &got) || got == 0) return -1;
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
        const int character = KeyCharacter(record.Event.KeyEvent);
        if (character >= 0) return character;
    }
    return -1;
}

bool AbortSignalled() { return abortRequested.load(); }

// A console's writes do not block on a reader as a terminal's can.
void BeginWayOut() {}

void WriteStandardOutput(std::string_view bytes) {
    WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), bytes);
}
void WriteStandardError(std::string_view bytes) { WriteAll(GetStdHandle(STD_ERROR_HANDLE), bytes); }

}  // namespace quilmet::console
