#include "console/console.h"

#include <string_view>

namespace quilmet::console {

ScreenOutput ChooseScreenOutput(bool outputIsTerminal, const char* term, int columns, int rows) {
    if (!outputIsTerminal) return ScreenOutput::kTextForm;
    if (term != nullptr && std::string_view(term) == "dumb") return ScreenOutput::kTextForm;
    if (columns < kScreenColumns || rows < kLeastTerminalRows) return ScreenOutput::kTextForm;
    return ScreenOutput::kTerminal;
}

}  // namespace quilmet::console
