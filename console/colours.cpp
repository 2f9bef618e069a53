#include "console/colours.h"

#include <algorithm>
#include <iterator>

namespace console {

namespace {

int ansi(int pc_colour)
{
    return pc_colours[static_cast<std::size_t>(pc_colour)].ansi;
}

// How each kind of terminal is sent a foreground and a background colour.
struct ColourForm {
    Output::Colours colours;
    std::string (*foreground)(int pc_colour);
    std::string (*background)(int pc_colour);
    bool bright_as_bold;     // bright foregrounds as bold and the dark colour
    bool reset_every_change; // every change starts from a reset
};

std::string rgb_parameters(int pc_colour)
{
    const std::uint32_t rgb = pc_colours[static_cast<std::size_t>(pc_colour)].rgb;
    return "2;" + std::to_string(rgb >> 16) + ';' + std::to_string((rgb >> 8) & 0xFF) + ';' +
           std::to_string(rgb & 0xFF);
}

// The Linux console leaves bold stuck after 90-97 and shows 100-107 dark: bright is bold, and
// every change starts from a reset.
constexpr ColourForm colour_forms[] = {
    {Output::Colours::xterm, [](int c) { return std::to_string((c & 8 ? 90 : 30) + ansi(c & 7)); },
     [](int c) { return std::to_string(40 + ansi(c)); }, false, false},
    {Output::Colours::rgb, [](int c) { return "38;" + rgb_parameters(c); },
     [](int c) { return "48;" + rgb_parameters(c); }, false, false},
    {Output::Colours::linux_console, [](int c) { return std::to_string(30 + ansi(c & 7)); },
     [](int c) { return std::to_string(40 + ansi(c)); }, true, true},
};

const ColourForm& form_of(Output::Colours colours)
{
    // (find_if: the libc++ of the browser's build has no ranges algorithms.)
    return *std::find_if(std::begin(colour_forms), std::end(colour_forms),
                         [colours](const ColourForm& form) { return form.colours == colours; });
}

} // namespace

int pc_colour_of_ansi(int ansi_index)
{
    for (std::size_t pc = 0; pc < pc_colours.size(); ++pc)
        if (pc_colours[pc].ansi == ansi_index) return static_cast<int>(pc);
    return -1;
}

std::string colour_change(const Output& output, int from, std::uint8_t to)
{
    const ColourForm& form = form_of(output.colours);
    if (form.reset_every_change && from == to) return {};
    if (form.reset_every_change) from = colours_unknown;
    const int fg = to & 15, bg = (to >> 4) & 7;
    const bool blink = to & 0x80;
    std::string params;
    auto add = [&params](const std::string& p) {
        if (!params.empty()) params += ';';
        params += p;
    };
    if (from < 0) {
        add("0");
        if (form.bright_as_bold && (fg & 8)) add("1");
        add(form.foreground(form.bright_as_bold ? fg & 7 : fg));
        add(form.background(bg));
        if (blink) add("5");
    } else {
        if ((from & 15) != fg) add(form.foreground(fg));
        if (((from >> 4) & 7) != bg) add(form.background(bg));
        if (((from & 0x80) != 0) != blink) add(blink ? "5" : "25");
    }
    return params.empty() ? std::string{} : "\x1b[" + params + "m";
}

} // namespace console
