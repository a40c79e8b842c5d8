#include "config/read_configuration.h"

#include <cstdint>

#include "config/config_line.h"
#include "config/line_reader.h"
#include "config/verdict_sink.h"
#include "console/file_io.h"
#include "export/abort_key.h"
#include "export/fatal_error.h"
#include "export/run.h"

namespace quilmet::config {

void ReadConfiguration(run::Run& run) {
    VerdictSink& verdicts = run.verdicts;
    run::CheckAbortKey(run);
    run.counters.configLine = 1;

    const std::string_view name = run.names.configFileName;
    if (!console::FileExists(name)) {
        run::FatalError(run, run::kMissingFile, run::kExitMissingFile, name);
    }
    run::CheckIo(run, console::OpenFile(run.configFile, name, console::FileAccess::kReadOnly),
                 name);
    run.configIdentity = console::IdentityOf(run.configFile);

    // The end test, the line reads and the close are not checked by the
    // program: their failures end it through the run time's error stop.
    LineReader<FileSource> reader{FileSource{&run.configFile}};
    TextStart start = TextStart::kPlain;
    run::CheckRuntimeIo(run, ReadTextStart(reader, start));
    if (start == TextStart::kUtf16) {
        LineVerdict utf16;
        utf16.outcome = LineOutcome::kUtf16File;
        NoteVerdict(verdicts, name, kWholeFile, {}, utf16);
    }
    for (;;) {
        bool atEnd = true;
        run::CheckRuntimeIo(run, AtTextEnd(reader, atEnd));
        if (atEnd) break;

        run::CheckAbortKey(run);
        ConfigLine line;
        run::CheckRuntimeIo(run, ReadConfigLine(reader, line));
        run::CheckAbortKey(run);
        const LineVerdict verdict = ApplyConfigLine(line, run.entry, run.privMap, run.privLevels,
                                                    &run.userBase.configured, &run.companions.keys);
        if (verdict.outcome == LineOutcome::kMissingEqualSign) {
            run::FatalError(run, run::kConfigLine, run::kExitBadConfig, "missing equal sign");
        }
        NoteVerdict(verdicts, name, run.counters.configLine, line, verdict);
        // Noted first, so that the check and the run's warnings say what the
        // levels must be; the screen's message has no room for it.
        if (verdict.outcome == LineOutcome::kMalformedLevels) {
            run::FatalError(run, run::kConfigLine, run::kExitBadConfig, "PRIV_LEVELS malformed");
        }
        // Past 2^31 - 1 lines (a file of gigabytes) the number stays there.
        if (run.counters.configLine < INT32_MAX) ++run.counters.configLine;
    }

    run::CheckRuntimeIo(run, console::CloseFile(run.configFile));
}

}  // namespace quilmet::config
