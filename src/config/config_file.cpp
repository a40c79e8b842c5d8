/*
 * Opens the configuration file, then reads and applies it line by line until the end of the text,
 * and closes it. Each line acts on the run's entry and privilege map at once, so later lines work
 * on what earlier ones left.
 */
#include "config/config_file.h"

#include <cstdint>

#include "config/config_line.h"
#include "config/line_reader.h"
#include "console/file_io.h"
#include "export/abort_key.h"
#include "export/fatal_error.h"
#include "export/run.h"

namespace quilmet::config {

void ReadConfiguration(run::Run& run) {
    run::CheckAbortKey(run);
    // Starts at 1 so that it holds the number of the line being worked on; after the loop it is
    // one above the lines read.
    run.counters.configLine = 1;

    const std::string_view name = run.names.configFileName;
    if (!console::FileExists(name)) {
        run::FatalError(run, run::kMissingFile, run::kExitMissingFile, name);
    }
    if (console::IoResult result =
            console::OpenFile(run.configFile, name, console::FileAccess::kReadOnly)) {
        run::ReportIoError(run, static_cast<std::uint8_t>(result), name);
    }

    // The end test, the line reads and the close are not checked by the
    // program: their failures end it through the run time's error stop.
    LineReader<FileSource> reader{FileSource{&run.configFile}};
    for (;;) {
        bool atEnd = true;
        if (console::IoResult result = AtTextEnd(reader, atEnd)) run::RuntimeErrorStop(run, result);
        if (atEnd) break;

        run::CheckAbortKey(run);
        ConfigLine line;
        if (console::IoResult result = ReadConfigLine(reader, line)) {
            run::RuntimeErrorStop(run, result);
        }
        run::CheckAbortKey(run);
        // Only a missing equal sign ends the run; other outcomes, such as an unknown key, pass
        // silently. The counter has not moved yet, so it still names the refused line.
        if (ApplyConfigLine(line, run.entry, run.privMap) == LineOutcome::kMissingEqualSign) {
            run::FatalError(run, run::kConfigLine, run::kExitBadConfig, "missing equal sign");
        }
        ++run.counters.configLine;
    }

    if (console::IoResult result = console::CloseFile(run.configFile)) {
        run::RuntimeErrorStop(run, result);
    }
}

}  // namespace quilmet::config
