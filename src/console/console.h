// The console: how the screen model and the keyboard reach the operator.
//
// On a terminal of at least 80 x 24 the model is drawn as it changes (at
// most every 50 ms while a run goes on, always at the end); its row 25,
// empty in every run, is left out on a terminal of 24 rows. Anywhere else
// (a pipe, a file, TERM=dumb, a smaller terminal) nothing is drawn while the
// run goes on and the final screen is written once as plain text.
//
// The flow is console.cpp's; the calls to the system are made by
// terminal_<platform>.cpp (terminal_calls.h).
#pragma once

#include <climits>
#include <cstdint>

#include "console/screen.h"
#include "console/screen_render.h"

namespace quilmet::console {

enum class ScreenOutput : std::uint8_t {
    kTextForm,  // printed once at the end
    kTerminal,  // drawn as it changes
    kNone,      // never shown (quilmet --check tells in text of its own)
};

// The fewest rows a terminal needs for the drawn screen: the windows end on
// row 22 and the cursor waits on row 23.
inline constexpr int kLeastTerminalRows = 24;

// When the keyboard was last looked at (milliseconds), and whether that
// look found a key.
struct KeyPollThrottle {
    std::int64_t lastLook = INT64_MIN / 2;
    bool foundKey = false;
};

struct Console {
    Screen screen;
    ScreenOutput output = ScreenOutput::kTextForm;
    bool colour = true;
    bool keyboard = false;            // standard input is a terminal we poll
    bool errorsShowOnScreen = false;  // standard error is the terminal the screen is drawn on
    // Standard error is the terminal that shows the screen, drawn or as
    // text: what is written there after the final screen lands below it.
    bool notesShowOnScreen = false;
    int terminalRows = 0;  // the rows of the terminal that shows the screen; 0 when unknown
    bool finished = false;
    std::int64_t lastPresentMs = -1'000'000;
    KeyPollThrottle keyPoll;
    int heldKey = -1;  // a byte read behind a lone Esc, for the next poll
    TerminalView view;
    OutputBuffer out;
};

// The milliseconds between two throttled redraws.
inline constexpr std::int64_t kPresentIntervalMs = 50;
// Whether a redraw is due: only on a terminal, only for a changed model,
// and throttled unless `now` is set. The clock is read (into `nowMs`) only
// when the throttle decides, so the text form pays nothing per record.
inline bool PresentIsDue(const Console& console, bool now, std::int64_t (*clockMs)(),
                         std::int64_t& nowMs) {
    if (console.output != ScreenOutput::kTerminal || console.finished) return false;
    if (!console.screen.changed) return false;
    nowMs = clockMs();
    return now || nowMs - console.lastPresentMs >= kPresentIntervalMs;
}
// The character ReadWaitingKey gives for the Esc key.
inline constexpr int kEscapeKey = 27;
// The keyboard is asked for a key at most this often (milliseconds) while
// it is found empty, on every platform: a look at a console costs a round
// trip to it (a fifth of a millisecond under Wine), and it is made for
// every record.
inline constexpr std::int64_t kKeyPollIntervalMs = 2;

// Whether a poll at `now` looks at the keyboard: at once behind a look that
// found a key, so that keys typed ahead are read one per poll (an Esc
// behind another key is not left for the shell); only behind an empty look
// does the poll wait out `interval`.
constexpr bool KeyLookIsDue(const KeyPollThrottle& throttle, std::int64_t now,
                            std::int64_t interval) {
    return throttle.foundKey || now - throttle.lastLook >= interval;
}
constexpr void NoteKeyLook(KeyPollThrottle& throttle, std::int64_t now, bool foundKey) {
    throttle.lastLook = now;
    throttle.foundKey = foundKey;
}

// NO_COLOR set to anything but the empty text turns the colours off.
bool ColourWanted(const char* noColour);

// Terminal drawing needs a real terminal of 80 x 24 or more that is not
// "dumb"; a null `term` counts as unknown, not dumb.
ScreenOutput ChooseScreenOutput(bool outputIsTerminal, const char* term, int columns, int rows);

// Start-up: chooses the screen output, prepares the keyboard and installs
// the handlers that turn SIGINT, SIGTERM, SIGHUP and SIGQUIT into an abort request.
void InitConsole(Console& console);
// Shows the model on a terminal when it changed and the last redraw is at
// least kPresentIntervalMs old, or at once when `now` is set. Does nothing in
// the text form, nor after a stop request: the way out draws then.
void PresentScreen(Console& console, bool now = false);
// The last step of every way out: the final screen is shown (drawn, or
// written as text), terminal modes and the cursor restored. Idempotent.
// After a stop request the rows from `urgentRow` on and the cursor go out
// first, before the rest of the screen that is still to be drawn.
void FinishConsole(Console& console, int urgentRow = 1);
// The start of the way out: after a stop request, the screen's writes
// from here on share one bound in time, and those before it are held back.
void BeginWayOut();

// One poll that never waits: -1 when no key is waiting, else the key's
// character. Keys that send a sequence (arrows, function keys, Alt+key) come
// as one key of character 0, the whole sequence consumed. It is called for
// every record, so within kKeyPollIntervalMs of a look that found no key it
// gives -1 at once and a key waits for a later poll (KeyLookIsDue).
int ReadWaitingKey(Console& console);
// True once one of those signals arrived.
bool AbortSignalled();

// Writes to standard output / standard error, ignoring failures: a closed
// log must not change how the run ends.
void WriteStandardOutput(std::string_view bytes);
void WriteStandardError(std::string_view bytes);

}  // namespace quilmet::console
