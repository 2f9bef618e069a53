// 5. Timing truth: the result's hold, the invalid-choice cycle and the alert's two tones in
// the samples ALSA's file plugin wrote, beside their nominal lengths.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "measurements.h"
#include "steps.h"
#include "wav.h"

namespace bench {

namespace {

using e2e::Options;
using e2e::Session;
using pages::main_menu;

// Judges the median deviation from the nominal length and shows the worst one only for
// information. Measurements of 2000.5, 2001 and 2003 ms against 2000 give a median of +1.00 and a
// worst of +3.00, and the target is met. `measured` must hold at least one value, since the worst
// is read straight from it.
void add_timing_row(Table& table, const std::string& what, const std::vector<double>& measured,
                    double nominal)
{
    std::vector<double> off;
    for (double m : measured)
        off.push_back(m - nominal);
    // Sizes are compared without the sign, but the signed value is kept, so -3 wins over +2 and is
    // shown as early.
    const double worst = *std::max_element(
        off.begin(), off.end(), [](double a, double b) { return std::abs(a) < std::abs(b); });
    const double typical = median(off);
    table.add(
        {"5. " + what + " (" + std::to_string(measured.size()) + "×)",
         "median " + fixed(median(measured), 2) + " ms", "nominal " + fixed(nominal, 0) + " ms",
         signed_fixed(typical, 2) + " ms (worst " + signed_fixed(worst, 2) + ")", "within 2 ms",
         verdict(std::abs(typical) <= 2, fixed(std::abs(typical) - 2, 2) + " ms")});
}

std::vector<double> alert_cycles(const Settings& settings, const std::string& wav_config)
{
    Options options;
    options.env = {{"ALSA_CONFIG_PATH", wav_config}};
    Session s(options);
    wait_for(s, main_menu, "the main menu");
    std::vector<double> cycles;
    for (int i = 0; i < settings.alert_cycles; ++i) {
        settle(s);
        // Counted after the settle, so what is left of the previous cycle stays out. The cycle is
        // then the longest gap in the output from the notice to the restored menu, free of the
        // key's own delay.
        const std::size_t from = s.chunks().size();
        s.send("x");
        expect(s.wait_until([&] { return shows_notice(s); }, 5s), "the invalid-choice notice", s);
        wait_for(s, main_menu, "the main menu after the notice");
        cycles.push_back(ms(longest_pause(s, from)));
    }
    // The sound device lingers a second after the last tone: let it close and finish the file.
    settle(s);
    s.send("4");
    // The program must have ended before the WAV is read for its tones.
    s.wait_exit(5s);
    return cycles;
}

// Compares tone lengths in samples, not milliseconds, as the WAV holds them. `alerts` only appears
// in the label, beside the number of tones found; a shortfall does not change the verdict.
void add_tone_rows(Table& table, const std::string& wav_path, int alerts)
{
    const auto wav = bench::read_wav(wav_path);
    if (!wav || wav->samples.empty()) {
        table.note("Tone lengths: no WAV came through ALSA's file plugin (ALSA_CONFIG_PATH was "
                   "set), so unitmenu does not sound its alerts through ALSA here; left out.");
        return;
    }
    const auto tones = bench::tones_in(wav->samples, wav->rate);
    // 200 ms in samples: 9600 at a rate of 48000.
    const double nominal = 0.2 * wav->rate;
    for (int hertz : {2500, 1500}) {
        // A tone may be up to 5 % off its pitch: 2375 to 2625 Hz and 1425 to 1575 Hz, both without
        // their ends. The ranges do not overlap, so no tone is counted twice.
        std::vector<double> lengths;
        for (const auto& t : tones)
            if (std::abs(t.hertz - hertz) < hertz * 0.05) lengths.push_back(t.length);
        if (lengths.empty()) {
            table.note("Tone lengths: no " + std::to_string(hertz) + " Hz tone found in the WAV.");
            continue;
        }
        // This is the length farthest from nominal, not its deviation; the nominal is subtracted
        // when the row is made.
        const double worst =
            *std::max_element(lengths.begin(), lengths.end(), [&](double a, double b) {
                return std::abs(a - nominal) < std::abs(b - nominal);
            });
        // Back to milliseconds for the verdict: 48 samples too many at 48000 are 1 ms.
        const double off_ms = (median(lengths) - nominal) * 1000.0 / wav->rate;
        table.add({"5. tone " + std::to_string(hertz) + " Hz in the WAV (" +
                       std::to_string(lengths.size()) + " of " + std::to_string(alerts) +
                       " alerts)",
                   "median " + fixed(median(lengths), 1) + " samples",
                   "nominal " + fixed(nominal, 0) + " (200 ms)",
                   signed_fixed(median(lengths) - nominal, 1) + " samples (worst " +
                       signed_fixed(worst - nominal, 1) + ")",
                   "within 2 ms (" + std::to_string(wav->rate / 500) + " samples)",
                   verdict(std::abs(off_ms) <= 2, fixed(std::abs(off_ms) - 2, 2) + " ms")});
    }
}

} // namespace

void measure_timing(const Settings& settings, const std::string& dir,
                    const std::vector<double>& result_holds_ms, Table& table)
{
    const std::string wav_config = alsa_file_config(dir);
    // Must come before alert_cycles, which has the file written anew, and the tone rows must come
    // after it. The name has to match the one in the ALSA set-up. Removing a file that does not
    // exist is no error.
    std::filesystem::remove(dir + "/alert.wav"); // what the earlier measurements sounded
    add_timing_row(table, "result hold", result_holds_ms, 2000);
    add_timing_row(table, "invalid-choice cycle (alert + pause)",
                   alert_cycles(settings, wav_config), 700);
    add_tone_rows(table, dir + "/alert.wav", settings.alert_cycles);
}

} // namespace bench
