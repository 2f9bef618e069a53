// Writes the Windows program's icon: the main menu in the PC's colours (menu_icon.h) as an .ico
// of the sizes Explorer, the taskbar and a console window's title bar show (16, 32 and 48
// pixels), each a 32-bit bitmap. Run by the Windows build, on the machine that builds.
//
//   windows_icon FILE
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/menu_icon.h"

namespace {

constexpr int sizes[] = {16, 32, 48};

void put16(std::string& out, std::uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// One image as an icon holds it: a BITMAPINFOHEADER of twice the height (the colours, then the
// transparency mask), the pixels bottom row first as blue, green, red, alpha, then the mask,
// all clear, its rows padded to 32 bits.
std::string bitmap(int size)
{
    const std::vector<bool> lit = menu_icon::pixels(size);
    const int mask_row = (size + 31) / 32 * 4;
    std::string out;
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(size));
    put32(out, static_cast<std::uint32_t>(2 * size));
    put16(out, 1);  // planes
    put16(out, 32); // bits a pixel
    put32(out, 0);  // BI_RGB
    put32(out, static_cast<std::uint32_t>(size * size * 4 + size * mask_row));
    for (int i = 0; i < 4; ++i)
        put32(out, 0);
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const bool ink = lit[static_cast<std::size_t>(y * size + x)];
            put32(out, (ink ? menu_icon::ink() : menu_icon::ground()) | 0xFF000000u);
        }
    }
    out += std::string(static_cast<std::size_t>(size * mask_row), '\0');
    return out;
}

// ICONDIR, one ICONDIRENTRY for each image, then the images.
std::string ico()
{
    std::vector<std::string> images;
    for (int size : sizes)
        images.push_back(bitmap(size));
    std::string out;
    put16(out, 0);
    put16(out, 1); // an icon
    put16(out, static_cast<std::uint32_t>(images.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        out += static_cast<char>(sizes[i]);
        out += static_cast<char>(sizes[i]);
        out += '\0'; // no palette
        out += '\0';
        put16(out, 1);
        put16(out, 32);
        put32(out, static_cast<std::uint32_t>(images[i].size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const std::string& image : images)
        out += image;
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: windows_icon FILE\n");
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << ico();
    out.close();
    if (!out) {
        std::fprintf(stderr, "windows_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
