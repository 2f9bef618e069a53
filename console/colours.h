// The PC's sixteen colours as a terminal or a console is told them: the ANSI palette index or
// the exact 24-bit value of each, and the SGR sequence from one attribute to the next in the
// form the output asks for (output.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/output.h"

namespace console {

// The PC's sixteen colours by its numbers (blue in bit 0, red in bit 2, bright in bit 3): the
// ANSI palette index each is sent as, and its exact value in the PC's text mode.
struct PcColour {
    int ansi;
    std::uint32_t rgb;
};
inline constexpr std::array<PcColour, 16> pc_colours{{
    {0, 0x000000},
    {4, 0x0000AA},
    {2, 0x00AA00},
    {6, 0x00AAAA},
    {1, 0xAA0000},
    {5, 0xAA00AA},
    {3, 0xAA5500},
    {7, 0xAAAAAA},
    {8, 0x555555},
    {12, 0x5555FF},
    {10, 0x55FF55},
    {14, 0x55FFFF},
    {9, 0xFF5555},
    {13, 0xFF55FF},
    {11, 0xFFFF55},
    {15, 0xFFFFFF},
}};

// The PC's colour number sent as that ANSI palette index (0-15).
int pc_colour_of_ansi(int ansi);

// The attribute the output is known to show (Renderer's colours): none yet, or its defaults.
inline constexpr int colours_unknown = -2;
inline constexpr int default_colours = -1;

// The SGR sequence that changes the output's colours from `from` (default_colours or
// colours_unknown: start from a reset) to `to`.
std::string colour_change(const Output& output, int from, std::uint8_t to);

} // namespace console
