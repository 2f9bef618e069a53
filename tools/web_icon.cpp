// Writes the page's icon into a folder: the main menu in the PC's colours (menu_icon.h), as
// icon.svg and as the PNG sizes an installed web app needs (icon-192.png, icon-512.png). Run by
// the web build.
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/menu_icon.h"

namespace {

bool write(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    out.close();
    if (!out) std::fprintf(stderr, "web_icon: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: web_icon FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool written = write(folder + "/icon.svg", menu_icon::svg());
    for (int size : {192, 512})
        written = write(folder + "/icon-" + std::to_string(size) + ".png", menu_icon::png(size)) &&
                  written;
    return written ? 0 : 1;
}
