// Fuzz target: one QUILMET.CFG line applied to the entry.
//
// The input is the line, of any length and any bytes. Checked: the outcome
// (a line without "=" that is neither empty nor a comment is refused), the
// configured members within their caps and their switches moved one way
// only, no other field of the record changed, at most one privilege map
// entry changed and only by a PRIV key, a refused line changing nothing,
// the same line applied twice doing what it did once, and the record it
// leaves as its renderings allow.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "config/config_line.h"
#include "console/text_helpers.h"
#include "fuzz_checks.h"

namespace {

using namespace quilmet;

int ChangedEntries(const convert::PrivMap& before, const convert::PrivMap& after) {
    int changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
    return changed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    // On the heap, each alone, so that a write past one is caught.
    auto entry = std::make_unique<convert::UserlogEntry>(fuzz::StartingEntry());
    auto privMap = std::make_unique<convert::PrivMap>();
    for (std::size_t i = 0; i < privMap->size(); ++i)
        (*privMap)[i] = static_cast<std::uint8_t>(100 + i);
    const convert::PrivMap mapBefore = *privMap;
    const convert::DbfRecord before = fuzz::LayOut(*entry);

    auto privLevels = std::make_unique<convert::PrivLevels>(convert::kDefaultPrivLevels);
    const config::LineOutcome outcome =
        config::ApplyConfigLine(line, *entry, *privMap, *privLevels).outcome;

    const bool ignored = line.empty() || line.front() == ';';
    const bool refused = !ignored && line.find('=') == std::string_view::npos;
    fuzz::Check((outcome == config::LineOutcome::kSkipped) == ignored,
                "an empty or comment line not skipped");
    fuzz::Check((outcome == config::LineOutcome::kMissingEqualSign) == refused,
                "the wrong outcome for a line without an equal sign");
    const convert::DbfRecord after = fuzz::LayOut(*entry);
    fuzz::CheckRecord(after);
    fuzz::CheckConfigured(fuzz::StartingEntry(), *entry);
    fuzz::CheckOnlyConfiguredChanged(before, after);
    if (ignored || refused) {
        fuzz::Check(after.bytes == before.bytes && *privMap == mapBefore,
                    "an ignored or refused line changed something");
    }
    const int changed = ChangedEntries(mapBefore, *privMap);
    fuzz::Check(changed <= 1, "more than one privilege map entry changed");
    if (changed == 1) {
        fuzz::Check(console::UpperText(line.substr(0, 4)).View() == "PRIV",
                    "the privilege map changed by another key");
    }

    const convert::PrivMap mapOnce = *privMap;
    const convert::PrivLevels levelsOnce = *privLevels;
    config::ApplyConfigLine(line, *entry, *privMap, *privLevels);
    fuzz::Check(fuzz::LayOut(*entry).bytes == after.bytes && *privMap == mapOnce &&
                    *privLevels == levelsOnce,
                "the line applied twice differs from once");
    return 0;
}
