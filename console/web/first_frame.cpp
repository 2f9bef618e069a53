// Writes the site's index.html: web/index.html with the program's first frame in the screen's
// rows, so that the page shows the main menu as soon as it and its font arrive, while the
// program itself is still on its way. The frame is the program's own: this tool runs the
// program's main menu on a console whose first wait for a key ends it, and writes the cells
// that the page would have been handed then. Run by the build.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "console/cp437.h"
#include "console/device.h"
#include "console/utf8.h"
#include "menus/menus.h"

namespace {

std::string in_path, out_path;

// A character of the screen as the page's text holds it.
void append_html(std::string& out, char32_t c)
{
    if (c == U'&')
        out += "&amp;";
    else if (c == U'<')
        out += "&lt;";
    else if (c == U'>')
        out += "&gt;";
    else
        console::utf8::append(out, c);
}

std::string attribute_classes(std::uint8_t attribute)
{
    return "f" + std::to_string(attribute & 15) + " b" + std::to_string((attribute >> 4) & 7);
}

// The 25 rows as the page's #rows holds them: each a run of spans of one attribute each.
std::string rows_html(const console::Screen& screen)
{
    std::string html;
    for (int row = 1; row <= console::rows; ++row) {
        html += "<div>";
        for (int column = 1; column <= console::columns;) {
            const std::uint8_t attribute = screen.at(column, row).attr;
            html += "<span class=\"" + attribute_classes(attribute) + "\">";
            for (; column <= console::columns && screen.at(column, row).attr == attribute; ++column)
                append_html(html, console::cp437::to_unicode(screen.at(column, row).ch));
            html += "</span>";
        }
        html += "</div>";
    }
    return html;
}

void write_page(const console::Screen& screen)
{
    std::ifstream in(in_path);
    std::stringstream page;
    page << in.rdbuf();
    std::string html = page.str();
    const std::string rows = "<div id=\"rows\"></div>";
    const std::string display = "<div id=\"display\">";
    const auto rows_at = html.find(rows), display_at = html.find(display);
    if (!in || rows_at == std::string::npos || display_at == std::string::npos) {
        std::cerr << "first_frame: no empty #rows and #display in " << in_path << "\n";
        std::exit(1);
    }
    html.replace(rows_at, rows.size(), "<div id=\"rows\">" + rows_html(screen) + "</div>");
    // The cursor's cell, counted from 0, as screen.js sets it, and its ink.
    const int ink = screen.at(std::min(screen.column(), console::columns), screen.row()).attr & 15;
    const std::string cursor =
        "<div id=\"display\" style=\"--cursor-column: " + std::to_string(screen.column() - 1) +
        "; --cursor-row: " + std::to_string(screen.row() - 1) +
        "; --cursor-ink: " + std::to_string(ink) + "\">";
    html.replace(display_at, display.size(), cursor);
    std::ofstream out(out_path);
    out << html;
    out.close();
    if (!out) {
        std::cerr << "first_frame: cannot write " << out_path << "\n";
        std::exit(1);
    }
}

// The console the program runs on here: the page's first frame is what stands when the
// program first waits for a key.
class FirstFrame final : public console::Device {
  public:
    void screen_changed() override {}
    int next_key() override
    {
        write_page(screen());
        std::exit(0);
    }
    void sound(int) override {}
    void nosound() override {}
    void delay(int) override {}
    [[noreturn]] void exit(int) override
    {
        std::cerr << "first_frame: the program ended before it waited for a key\n";
        std::exit(1);
    }
};

} // namespace

namespace console {
Device& platform_device()
{
    static FirstFrame device;
    return device;
}
} // namespace console

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: first_frame INDEX.HTML OUT.HTML\n";
        return 2;
    }
    in_path = argv[1];
    out_path = argv[2];
    unitmenu::mainmenu();
    return 1;
}
