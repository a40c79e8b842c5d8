// Decoding one Maximus user record into the userlog entry.
#pragma once

namespace quilmet::run {
struct Run;
}

namespace quilmet::convert {

// Polls the abort key, then fills the decoded members and `skipUser`.
void DecodeUserRecord(run::Run& run);

}  // namespace quilmet::convert
