// The Windows build's start to page under wine: unitmenu.exe beside a floor .exe that puts the
// same cells on the console at once (bench/windows/floor.cpp), one of each in turn, the median
// of each and their ratio. Wine's own start is in both. Run by scripts/windows --bench, which
// makes the wine prefix (WINEPREFIX).
//
//   windows_bench [--quick]
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "steps.h"
#include "table.h"
#include "wine.h"

namespace {

using namespace std::chrono_literals;
using e2e::Session;

// Exec of wine to the last byte of the complete main menu, in milliseconds.
double start_to_page(const std::string& exe)
{
    Session s(e2e::under_wine(exe));
    bench::expect(s.wait_until(
                      [&] {
                          return bench::shows(s, pages::main_menu) &&
                                 s.cursor() == e2e::Position{pages::main_menu.cursor.col,
                                                             pages::main_menu.cursor.row};
                      },
                      10s),
                  exe + " showing the main menu", s);
    bench::settle(s);
    return bench::ms(s.chunks().back().at - s.started());
}

} // namespace

int main(int argc, char** argv)
{
    const bool quick = argc == 2 && std::string(argv[1]) == "--quick";
    if (argc > 2 || (argc == 2 && !quick)) {
        std::cerr << "usage: windows_bench [--quick]\n";
        return 2;
    }
    const int runs = quick ? 5 : 21;
    std::vector<double> own, floor;
    start_to_page(UNITMENU_WINDOWS_EXE); // wine's first start loads what the others find ready
    for (int run = 0; run < runs; ++run) {
        own.push_back(start_to_page(UNITMENU_WINDOWS_EXE));
        floor.push_back(start_to_page(WINDOWS_FLOOR_EXE));
    }
    const double a = bench::median(own), b = bench::median(floor);
    bench::Table table;
    table.add({"1. start to page under wine: unitmenu.exe / floor .exe (median of " +
                   std::to_string(runs) + ")",
               bench::fixed(a, 1) + " ms", "floor " + bench::fixed(b, 1) + " ms",
               bench::fixed(a / b, 2) + "×", "none set", ""});
    table.note("Both under wine 8 with its server kept running; the floor writes the same 2000 "
               "cells in one WriteConsoleOutputW.");
    table.print(std::cout);
    return 0;
}
