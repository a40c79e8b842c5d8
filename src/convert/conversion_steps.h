// The conversion's two steps in the main loop: decoding the user record just
// read, and appending its dBase record.
#pragma once

namespace quilmet::run {
struct Run;
}

namespace quilmet::convert {

// Polls the abort key, then fills the decoded members and `skipUser`.
void DecodeUserRecord(run::Run& run);

// Counts what looks wrong with the record just read (user_plausibility.h).
void NoteUserPlausibility(run::Run& run);

// Polls the abort key, lays out and appends the record of the current user,
// counts it and shows the count.
void WriteUserlogRecord(run::Run& run);

}  // namespace quilmet::convert
