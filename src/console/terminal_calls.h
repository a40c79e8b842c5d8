// The console's calls to the operating system: what console.cpp decides is
// done by terminal_<platform>.cpp, each call one step of the terminal or
// console. The flow over them (when to draw, how a run's screen ends, the
// key poll's throttle) is the same on every platform.
#pragma once

#include <cstdint>

#include "console/console.h"

namespace quilmet::console {

// What the start-up finds out about the screen's output.
struct TerminalFacts {
    bool outputIsTerminal = false;  // standard output is a terminal or a console window
    int columns = 0, rows = 0;      // its size; 0 when unknown
    bool errorIsScreen = false;     // standard error shows on that same terminal or window
};

// Installs the abort handlers (signals, console control events) and looks at
// standard output and standard error.
TerminalFacts StartTerminal();
// Puts the keyboard into single-key mode, Ctrl-C a key like the others;
// false when standard input is no terminal or console.
bool PrepareKeyboard();
// Gives the keyboard back its modes of start-up.
void RestoreKeyboard();

// The throttles' clock, in milliseconds from an arbitrary start; cheap.
std::int64_t ClockMs();

// Brings the terminal from what `console.view` says it shows to the model.
void DrawScreen(Console& console);
// After the last draw: what is written after the run comes in the
// terminal's own colours.
void EndDrawing(Console& console);
// Writes `console.out` to the screen's output and empties it.
void WriteScreenOutput(Console& console);
// Everything is put back; a control handler waiting for that may now let
// the system end the process.
void ConsoleFinished();

// The next key without waiting, or -1; `console.heldKey` holds a key read
// ahead, which the throttle does not hold back.
int NextKey(Console& console);
// A terminal's key from its bytes: Esc [ ... and Esc O x (arrow and function
// keys) as one key of character 0, a lone Esc as kEscapeKey with the byte
// behind it held for the next poll. `nextByte` waits at most its argument in
// milliseconds and gives -1 when no byte came.
int DecodeTerminalKey(Console& console, int (*nextByte)(int waitMs));

}  // namespace quilmet::console
