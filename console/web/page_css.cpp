// Writes the page's stylesheet for the site: web/page.css with the PC's palette after it, as
// custom properties and classes made from the program's one colour table (--pc0 to --pc15, f0-f15
// for the ink, b0-b7 for the ground; the attribute's bit 7 blinks rather than brightening the
// ground). Run by the build.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "console/colours.h"

namespace {

std::string hex(std::uint32_t rgb)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(rgb));
    return text;
}

std::string palette()
{
    std::string css =
        "\n/* The PC's sixteen text colours: as numbers for the screen's picture, f for the ink, b "
        "for the ground. */\n:root {";
    for (std::size_t pc = 0; pc < console::pc_colours.size(); ++pc)
        css += " --pc" + std::to_string(pc) + ": " + hex(console::pc_colours[pc].rgb) + ";";
    css += " }\n";
    for (std::size_t pc = 0; pc < console::pc_colours.size(); ++pc)
        css +=
            ".f" + std::to_string(pc) + " { color: " + hex(console::pc_colours[pc].rgb) + "; }\n";
    for (std::size_t pc = 0; pc < 8; ++pc)
        css += ".b" + std::to_string(pc) + " { background: " + hex(console::pc_colours[pc].rgb) +
               "; }\n";
    return css;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: page_css PAGE.CSS OUT.CSS\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream page;
    page << in.rdbuf();
    std::ofstream out(argv[2]);
    out << page.str() << palette();
    out.close();
    if (!in || !out) {
        std::cerr << "page_css: cannot make " << argv[2] << " from " << argv[1] << "\n";
        return 1;
    }
}
