// The program's icon: the main menu in the PC's colours, as the icons of the web app and of the
// Windows program show it. The menu's texts and attribute come from tests/pages.h, the colours
// from the program's colour table; each word is a bar of ink over its cells, as the menu looks
// from a distance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace menu_icon {

// The page's background and its text colour, as 0xRRGGBB.
std::uint32_t ground();
std::uint32_t ink();
// The icon at size x size pixels, row by row from the top: true where the ink is.
std::vector<bool> pixels(int size);
// The icon as SVG.
std::string svg();
// The icon as a PNG of size x size pixels, in two colours.
std::string png(int size);

} // namespace menu_icon
