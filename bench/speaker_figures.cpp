// The speaker's own figures: speaker_bench's lines as rows of the table.
#include <sstream>
#include <tuple>

#include "measurements.h"
#include "steps.h"

namespace bench {

// speaker_bench prints "what: figure" lines, a line ending in ':' heading the indented ones
// under it. On a machine without sound it is run on ALSA's file plugin, as unitmenu is here.
void add_speaker_figures(const std::string& dir, Table& table)
{
#ifdef SPEAKER_BENCH
    const std::string wav_config = alsa_file_config(dir);
    auto [out, status] = output_of(SPEAKER_BENCH);
    std::string device = "the machine's sound device";
    if (status != 0) {
        std::tie(out, status) =
            output_of("ALSA_CONFIG_PATH=" + wav_config + " " + std::string(SPEAKER_BENCH));
        device = "ALSA's file plugin (no sound device here)";
    }
    if (status != 0) {
        table.note("speaker_bench failed: " + trimmed(out));
        return;
    }
    std::istringstream lines(out);
    std::string line, heading;
    while (std::getline(lines, line)) {
        const bool indented = line.rfind("  ", 0) == 0;
        line = trimmed(line);
        if (line.empty()) continue;
        if (line.back() == ':') {
            heading = line.substr(0, line.size() - 1);
            continue;
        }
        const auto colon = line.find(": ");
        std::string what = colon == std::string::npos ? line : line.substr(0, colon);
        const std::string figure =
            colon == std::string::npos ? "" : trimmed(line.substr(colon + 2));
        if (indented && !heading.empty()) what = heading + ": " + what;
        table.add({"speaker: " + what, figure, "speaker_bench on " + device, "", "", ""});
    }
#else
    (void)table;
    (void)dir;
#endif
}

} // namespace bench
