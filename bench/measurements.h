// The benchmark's measurements, one file each; each adds its rows (or a note on why it could
// not measure) to the table. `dir` is a scratch directory the benchmark removes at its end.
// The numbers are those of the table's rows, one for each kind of figure (README, "How the
// figures are taken"): the peak memory and the instructions are both of 6, memory and work.
#pragma once

#include <string>
#include <vector>

#include "table.h"

namespace bench {

struct Settings {
    int start_runs = 21;
    int menu_keys = 1000;
    int entry_keys = 1000;
    e2e::Duration idle = std::chrono::seconds(10);
    int alert_cycles = 10;
    bool verbose = false; // the bytes sent and the smallest encodings, slow echoes on stderr
};

// 1. Exec to the complete main menu, beside a floor that writes the same bytes at once and
// beside dialog and whiptail; gives the first paints, for the byte counts.
struct StartFigures {
    std::string unitmenu_first_paint;
    std::string dialog_first_paint;
};
StartFigures measure_start(const Settings& settings, const std::string& dir, Table& table);

// 1. The start by step: the floor, then with the character set and the terminal's description
// asked of the system's libraries, then unitmenu; the floor built static; and the system calls
// of each to its page.
void measure_start_phases(const Settings& settings, const std::string& dir,
                          const std::string& first_paint, Table& table);

// 2. The bytes of a paint and of two repaints, beside the smallest encoding of each change.
void measure_bytes(const Settings& settings, const StartFigures& start, Table& table);

// 3. Key to echo in a menu and in the number entry, beside a raw-mode echo floor; gives the
// hold of each result shown on the way, in milliseconds, for the timing rows.
std::vector<double> measure_key_to_echo(const Settings& settings, const std::string& dir,
                                        Table& table);

// 4. What the program spends idle, before and after an alert; and its memory, of 6: its peak,
// and its size at the main menu beside dialog's.
void measure_idle_and_memory(const Settings& settings, const std::string& dir, Table& table);

// 5. The result's hold, the invalid-choice cycle and the alert's tones, beside their nominal
// lengths.
void measure_timing(const Settings& settings, const std::string& dir,
                    const std::vector<double>& result_holds_ms, Table& table);

// 6. Instructions of a scripted session under callgrind, twice (its memory is measured above).
void measure_instructions(const std::string& dir, Table& table);

// 7. A paste of 100 MB taken whole with the memory bounded, and Ctrl+C behind a paste of 16 MiB.
void measure_pastes(const std::string& dir, Table& table);

// The speaker's own figures, from speaker_bench when it is built.
void add_speaker_figures(const std::string& dir, Table& table);

} // namespace bench
