#include "console/console.h"

#include <cstdlib>
#include <string_view>

#include "console/terminal_calls.h"

namespace quilmet::console {

namespace {

// How long the rest of an escape sequence may take to arrive after its Esc.
constexpr int kSequenceWaitMs = 30;

}  // namespace

ScreenOutput ChooseScreenOutput(bool outputIsTerminal, const char* term, int columns, int rows) {
    if (!outputIsTerminal) return ScreenOutput::kTextForm;
    if (term != nullptr && std::string_view(term) == "dumb") return ScreenOutput::kTextForm;
    if (columns < kScreenColumns || rows < kLeastTerminalRows) return ScreenOutput::kTextForm;
    return ScreenOutput::kTerminal;
}

bool ColourWanted(const char* noColour) { return noColour == nullptr || noColour[0] == '\0'; }

void InitConsole(Console& console) {
    const TerminalFacts facts = StartTerminal();
    console.output =
        ChooseScreenOutput(facts.outputIsTerminal, std::getenv("TERM"), facts.columns, facts.rows);
    if (console.output == ScreenOutput::kTerminal && facts.rows < kScreenRows) {
        console.view.rows = facts.rows;
    }
    console.errorsShowOnScreen = console.output == ScreenOutput::kTerminal && facts.errorIsScreen;
    console.notesShowOnScreen = facts.outputIsTerminal && facts.errorIsScreen;
    console.terminalRows = facts.rows;
    console.colour = ColourWanted(std::getenv("NO_COLOR"));
    console.keyboard = PrepareKeyboard();
}

namespace {

void Present(Console& console, bool now) {
    std::int64_t time = 0;
    if (!PresentIsDue(console, now, ClockMs, time)) return;
    DrawScreen(console);
    console.screen.changed = false;
    console.lastPresentMs = time;
}

}  // namespace

void PresentScreen(Console& console, bool now) {
    if (AbortSignalled()) return;
    Present(console, now);
}

void FinishConsole(Console& console, int urgentRow) {
    if (console.finished) return;
    if (console.output == ScreenOutput::kTerminal) {
        if (AbortSignalled() && urgentRow > 1) {
            // The message, the cursor and the colours of the end first: a
            // slow terminal may take nothing more within the bound.
            console.view.updateFrom = urgentRow;
            Present(console, true);
            EndDrawing(console);
            console.view.updateFrom = 1;
            console.screen.changed = true;
        }
        Present(console, true);
        EndDrawing(console);
    } else if (console.output == ScreenOutput::kTextForm) {
        RenderTextForm(console.screen, console.out);
        WriteScreenOutput(console);
    }
    RestoreKeyboard();
    console.finished = true;
    ConsoleFinished();
}

int ReadWaitingKey(Console& console) {
    if (!console.keyboard) return -1;
    // A key read ahead is not held back by the throttle.
    if (console.heldKey >= 0) return NextKey(console);
    const std::int64_t now = ClockMs();
    if (!KeyLookIsDue(console.keyPoll, now, kKeyPollIntervalMs)) return -1;
    const int key = NextKey(console);
    NoteKeyLook(console.keyPoll, now, key >= 0);
    return key;
}

int DecodeTerminalKey(Console& console, int (*nextByte)(int waitMs)) {
    const int byte = console.heldKey >= 0 ? console.heldKey : nextByte(0);
    console.heldKey = -1;
    if (byte != kEscapeKey) return byte;

    // Arrow and function keys arrive as Esc "[" ... or Esc "O" x, sent at
    // once; an Esc followed by anything else, or by nothing, is the Esc key,
    // and the byte behind it stays for the next poll.
    const int next = nextByte(kSequenceWaitMs);
    if (next == '[') {
        // CSI: parameters and intermediates up to a final byte 0x40 to 0x7E.
        for (int part = nextByte(kSequenceWaitMs); part >= 0; part = nextByte(kSequenceWaitMs)) {
            if (part >= 0x40 && part <= 0x7E) break;
        }
        return 0;
    }
    if (next == 'O') {
        nextByte(kSequenceWaitMs);
        return 0;
    }
    console.heldKey = next;
    return kEscapeKey;
}

}  // namespace quilmet::console
