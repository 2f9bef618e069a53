/*
 * Turns the main menu's texts into rectangles and writes them out as a vector or a bitmap picture.
 * bars() measures the words and the cursor once, in a square of 288 units; svg() prints those
 * rectangles, while pixels() samples them at the requested size and png() packs the samples into
 * bits. The PNG is built by hand: rows go through zlib_stored(), and chunk() frames every part
 * with its length and checksum. No state is kept between calls.
 */
#include "tools/menu_icon.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console/colours.h"
#include "tests/pages.h"

namespace menu_icon {

namespace {

// The part of the 720 x 400 screen the icon shows, in the PC's pixels: columns 23-54, rows 6-23.
constexpr int cell_width = 9, cell_height = 16;
// 32 columns of 9 pixels and 18 rows of 16 both come to 288, which makes the cut-out square.
constexpr int left = 22 * cell_width, top = 5 * cell_height, side = 288;
// The ink of a capital letter within its cell, and the cursor's two rows.
constexpr int ink_top = 3, ink_bottom = 12, ink_right_gap = 2;
constexpr int cursor_top = 14, cursor_bottom = 16;

struct Bar {
    int x0, y0, x1, y1; // in the icon's pixels, x1 and y1 past the end
};

// Bars are not trimmed to the square, so text outside it gives coordinates below 0 or past side. A
// four-letter word at column 23, row 6 becomes x 0 to 34, y 3 to 12.
std::vector<Bar> bars()
{
    std::vector<Bar> all;
    const auto cell_x = [](int col) { return (col - 1) * cell_width - left; };
    const auto cell_y = [](int row) { return (row - 1) * cell_height - top; };
    for (const pages::Text& text : pages::main_menu.texts) {
        // One bar for each run of characters between blanks.
        for (std::size_t at = 0; at < text.text.size();) {
            // Without a further blank, find gives npos and min turns it into the text's end. On a
            // blank, end equals at, so no bar is made and the scan moves on by one.
            const std::size_t end = std::min(text.text.find(' ', at), text.text.size());
            if (end > at) {
                const int col = text.col + static_cast<int>(at);
                all.push_back({cell_x(col), cell_y(text.row) + ink_top,
                               cell_x(text.col + static_cast<int>(end)) - ink_right_gap,
                               cell_y(text.row) + ink_bottom});
            }
            at = end + 1;
        }
    }
    const pages::Spot cursor = pages::main_menu.cursor;
    all.push_back({cell_x(cursor.col), cell_y(cursor.row) + cursor_top, cell_x(cursor.col + 1),
                   cell_y(cursor.row) + cursor_bottom});
    return all;
}

// The buffer holds exactly '#', six digits and the terminating NUL, so rgb must not exceed
// 0xFFFFFF.
std::string hex(std::uint32_t rgb)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(rgb));
    return text;
}

// --- A PNG of two colours, its pixels one bit each, stored uncompressed ---------------------

std::uint32_t crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // 0 minus the low bit is either all ones or zero, a mask that applies the polynomial only
        // when a one is shifted out.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Most significant byte first, as PNG's numbers and zlib's closing checksum both need.
void put32(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// The length counts the body alone, but the checksum covers the type as well.
void chunk(std::string& png, const char* type, const std::string& body)
{
    put32(png, static_cast<std::uint32_t>(body.size()));
    const std::string typed = type + body;
    png += typed;
    put32(png, crc32(typed));
}

// zlib's form of the data, in stored (uncompressed) deflate blocks.
std::string zlib_stored(const std::string& data)
{
    std::string out = "\x78\x01";
    constexpr std::size_t most = 65535;
    // A stored block's length has 16 bits, so 70000 bytes make blocks of 65535 and 4465, with the
    // final flag on the second only. The test for 0 gives empty data its one final block.
    for (std::size_t at = 0; at == 0 || at < data.size(); at += most) {
        const std::size_t length = std::min(most, data.size() - at);
        out += static_cast<char>(at + length >= data.size() ? 1 : 0);
        out += static_cast<char>(length & 0xFF);
        out += static_cast<char>(length >> 8);
        out += static_cast<char>(~length & 0xFF);
        out += static_cast<char>((~length >> 8) & 0xFF);
        out += data.substr(at, length);
    }
    // Adler-32 of the uncompressed data; both sums stay below 65521, so each fits its half of the
    // word.
    std::uint32_t a = 1, b = 0;
    for (unsigned char byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(out, (b << 16) | a);
    return out;
}

} // namespace

// The mask 7 drops the attribute's top bit: 0x1F would give colour 1 here and 15 in ink().
std::uint32_t ground()
{
    return console::pc_colours[static_cast<std::size_t>((pages::main_menu.attr >> 4) & 7)].rgb;
}

std::uint32_t ink()
{
    return console::pc_colours[static_cast<std::size_t>(pages::main_menu.attr & 15)].rgb;
}

std::string svg()
{
    const std::string size = std::to_string(side);
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + size + " " +
                      size + "\" shape-rendering=\"crispEdges\">\n<rect width=\"" + size +
                      "\" height=\"" + size + "\" fill=\"" + hex(ground()) + "\"/>\n<g fill=\"" +
                      hex(ink()) + "\">\n";
    for (const Bar& b : bars())
        out += "<rect x=\"" + std::to_string(b.x0) + "\" y=\"" + std::to_string(b.y0) +
               "\" width=\"" + std::to_string(b.x1 - b.x0) + "\" height=\"" +
               std::to_string(b.y1 - b.y0) + "\"/>\n";
    return out + "</g>\n</svg>\n";
}

// A pixel is lit when its centre lies in a bar, with no blending. At size 32 a pixel spans 9
// units, so the first centre is at 4.5.
std::vector<bool> pixels(int size)
{
    const std::vector<Bar> all = bars();
    std::vector<bool> lit(static_cast<std::size_t>(size * size), false);
    for (int y = 0; y < size; ++y) {
        const double py = (y + 0.5) * side / size;
        for (int x = 0; x < size; ++x) {
            const double px = (x + 0.5) * side / size;
            for (const Bar& b : all)
                if (px >= b.x0 && px < b.x1 && py >= b.y0 && py < b.y1)
                    lit[static_cast<std::size_t>(y * size + x)] = true;
        }
    }
    return lit;
}

std::string png(int size)
{
    const std::vector<bool> lit = pixels(size);
    std::string rows;
    for (int y = 0; y < size; ++y) {
        rows += '\0'; // no filter
        std::uint8_t byte = 0;
        for (int x = 0; x < size; ++x) {
            if (lit[static_cast<std::size_t>(y * size + x)])
                byte = static_cast<std::uint8_t>(byte | (0x80 >> (x % 8)));
            // Each row ends on a whole byte: at size 180 the 23rd byte carries four pixels in its
            // high bits and zeros below.
            if (x % 8 == 7 || x == size - 1) {
                rows += static_cast<char>(byte);
                byte = 0;
            }
        }
    }
    std::string header;
    put32(header, static_cast<std::uint32_t>(size));
    put32(header, static_cast<std::uint32_t>(size));
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    header += std::string("\x01\x03\x00\x00\x00", 5); // 1 bit, palette, deflate, no interlace
    std::string palette;
    // The order matters: ground is entry 0 and ink entry 1, matching the clear and set bits in the
    // rows.
    for (std::uint32_t rgb : {ground(), ink()})
        for (int shift = 16; shift >= 0; shift -= 8)
            palette += static_cast<char>((rgb >> shift) & 0xFF);
    std::string out = "\x89PNG\r\n\x1a\n";
    chunk(out, "IHDR", header);
    chunk(out, "PLTE", palette);
    chunk(out, "IDAT", zlib_stored(rows));
    chunk(out, "IEND", "");
    return out;
}

} // namespace menu_icon
