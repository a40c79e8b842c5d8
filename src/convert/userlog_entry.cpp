/*
 * Puts the shared entry into its start-up state: a full reset first, then values for the fixed and
 * configurable members. It has to run before the configuration and any user record are applied,
 * because the reset wipes whatever they stored.
 */
#include "convert/userlog_entry.h"

#include <string_view>

namespace quilmet::convert {

void SetEntryDefaults(UserlogEntry& entry) {
    using namespace std::string_view_literals;
    entry = UserlogEntry{};
    entry.fixedFlag123 = false;
    entry.lineFeeds = true;
    // The sv suffix keeps all six NULs as text; read as a plain C string, the literal would end at
    // its first NUL and be empty.
    entry.classCodes = "\0\0\0\0\0\0"sv;
    entry.fixedNumber139 = 0;
    entry.fixedNumber140 = 0;
    entry.fixedFlag145 = true;
    entry.fixedFlag146 = false;
    entry.fixedFlag147 = false;
    entry.fixedFlag148 = false;
    entry.fixedFlag149 = true;
    entry.timeLimit = 60;
    for (StampText& stamp : entry.fixedStamps) {
        stamp.date = "00000000";
        stamp.time = "0000";
    }
    entry.fixedBytes275 = "\0\0\0\0\0\0"sv;
    entry.fixedNumber299 = 0;
    entry.dlLimit = 0;
    entry.callLimit = 0;
    entry.fixedNumber337 = 0;
    entry.minsLimit = 0;
    entry.fixedNumber345 = 0;
    entry.fixedNumber357 = 0;
    entry.fixedNumber362 = 0;
    entry.multLogin = false;
    entry.mepStyle = 1;
    entry.mepPoint = 1;
    entry.mepPrompt = true;
    entry.fixedDate468 = "00000000";
    entry.fixedFlag476 = false;
    entry.fixedFlag477 = false;
    entry.fixedNumber479 = 0;
    entry.fixedNumber484 = 0;
    entry.fixedPairs.fill(NumberPair{});
}

}  // namespace quilmet::convert
