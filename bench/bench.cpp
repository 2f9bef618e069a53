// unitmenu's benchmark: the real binary in an 80x25 pseudo-terminal (and 80x24 for the bytes),
// measured beside the programs a user would pick instead and beside what the terminal itself
// allows. Every figure in the table is a ratio or a count, so that it holds on a busy machine. Each
// measurement is in a file of its own (measurements.h lists them); the table is in table.cpp.
//
//   unitmenu_bench [--quick] [--verbose]
//
// --quick takes fewer samples and shorter idle windows, for trying the benchmark itself;
// --verbose shows the bytes sent and the smallest encoding of each screen change.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "measurements.h"

int main(int argc, char** argv)
{
    using namespace std::chrono_literals;
    using bench::fixed;
    bench::Settings settings;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--quick") {
            const bool verbose = settings.verbose;
            settings = {5, 100, 100, 2s, 3, verbose};
        } else if (std::string(argv[i]) == "--verbose") {
            settings.verbose = true;
        } else {
            std::cerr << "usage: unitmenu_bench [--quick] [--verbose]\n";
            return 2;
        }
    }
    char dir_template[] = "/tmp/unitmenu-bench-XXXXXX";
    if (!::mkdtemp(dir_template)) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::string dir = dir_template;
    const auto began = e2e::Clock::now();
    bench::Table table;

    const bench::StartFigures start = bench::measure_start(settings, dir, table);
    bench::measure_start_phases(settings, dir, start.unitmenu_first_paint, table);
    bench::measure_bytes(settings, start, table);
    const std::vector<double> result_holds = bench::measure_key_to_echo(settings, dir, table);
    bench::measure_idle_and_memory(settings, dir, table);
    bench::measure_timing(settings, dir, result_holds, table);
    bench::measure_instructions(dir, table);
    bench::measure_pastes(dir, table);
    bench::add_speaker_figures(dir, table);

    table.note("Ran in " +
               fixed(std::chrono::duration<double>(e2e::Clock::now() - began).count(), 0) +
               " s on " + std::to_string(std::thread::hardware_concurrency()) + " CPUs.");
    table.print(std::cout);
    std::filesystem::remove_all(dir);
    return 0;
}
