// Laying out and appending one dBase record.
#pragma once

namespace quilmet::run {
struct Run;
}

namespace quilmet::convert {

// Polls the abort key, appends the record of the current user, counts it
// and shows the count.
void WriteUserlogRecord(run::Run& run);

}  // namespace quilmet::convert
