// Runs unitmenu in an 80x25 pseudo-terminal, takes it through each of its screens and writes
// each as an SVG picture into the directory given: what the program really draws, for README.md.
// With --wine, the Windows build's main menu as wine's console host draws it (WINEPREFIX and
// ALSA_CONFIG_PATH are passed on).
//
//   screenshots DIR
//   screenshots --wine UNITMENU.EXE DIR
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "screen_svg.h"
#include "tests/pages.h"
#include "wine.h"

using namespace std::chrono_literals;

namespace {

// One picture: the keys that lead to the screen (typed at once: the program keeps keys typed
// ahead), the texts that say it is there, and the picture's file and title.
struct Shot {
    std::string_view keys;
    std::vector<pages::Text> marks;
    std::string_view file;
    std::string_view title;
    bool running = true; // false: the program has ended, and its cursor is the shell's
};

// The title and the prompt of a page.
std::vector<pages::Text> marks_of(const pages::Page& page)
{
    return {page.title(), page.prompt()};
}

// The prompt of a page with what was typed after it.
pages::Text typed(const pages::Page& page, const std::string& keys)
{
    return {page.prompt().col, page.prompt().row, page.prompt().text + keys};
}

const std::vector<Shot> shots = {
    {"", marks_of(pages::main_menu), "main-menu.svg", "unitmenu: the main menu"},
    {"1", marks_of(pages::temperature_menu), "temperature-menu.svg",
     "unitmenu: the temperature menu"},
    {"1100\r",
     {typed(pages::celsius_entry, "100"), pages::celsius_result_of_100},
     "celsius-to-fahrenheit.svg",
     "unitmenu: 100 degrees Celsius in Fahrenheit"},
    {"32", marks_of(pages::measurement_menu), "measurement-menu.svg",
     "unitmenu: the measurement menu"},
    {"33", marks_of(pages::distance_menu), "distance-menu.svg", "unitmenu: the distance menu"},
    {"35",
     {typed(pages::main_menu, "5"), pages::notice},
     "invalid-choice.svg",
     "unitmenu: a key that is not on the menu"},
    {"4", {pages::end_page.title()}, "end.svg", "unitmenu: the end", false},
};

bool shows(const e2e::Session& session, const std::vector<pages::Text>& marks)
{
    for (const pages::Text& mark : marks)
        if (session.text(mark.row, mark.col, static_cast<int>(mark.text.size())) != mark.text)
            return false;
    return true;
}

// Waits for the screen, then for the frame to be written out to its end (the cursor is placed
// last).
bool reach(e2e::Session& session, const Shot& shot)
{
    session.send(shot.keys);
    if (!shot.running && session.wait_exit(10s) != 0) return false;
    return session.wait_until([&] { return shows(session, shot.marks); }, 10s) &&
           session.wait_quiet(150ms, 5s);
}

void write_file(const std::filesystem::path& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary);
    out << contents;
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

} // namespace

int main(int argc, char** argv)
{
    const bool wine = argc == 4 && std::string_view(argv[1]) == "--wine";
    if (argc != 2 && !wine) {
        std::fprintf(stderr, "usage: %s [--wine UNITMENU.EXE] DIR\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[argc - 1];
        std::filesystem::create_directories(dir);
        e2e::Session session(wine ? e2e::under_wine(argv[2]) : e2e::Options{});
        std::vector<Shot> taken = shots;
        if (wine)
            taken = {{"", marks_of(pages::main_menu), "main-menu.svg",
                      "unitmenu.exe under wine: the main menu"}};
        for (const Shot& shot : taken) {
            if (!reach(session, shot)) {
                std::fprintf(stderr, "screenshots: %s did not come; the screen:\n%s\n",
                             std::string(shot.file).c_str(), session.dump().c_str());
                return 1;
            }
            const auto picture = screens::capture(session, std::string(shot.title), shot.running);
            write_file(dir / shot.file, screens::to_svg(picture));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "screenshots: %s\n", error.what());
        return 1;
    }
    return 0;
}
