// Writes the program's pages (tests/pages.h) as JSON, to the file named, for the tests that are
// scripts (the program in real terminal emulators, the page in real browsers): the pages stay
// written once. The build runs it: pages.json beside the test binaries.
#include "pages.h"

#include <cstdio>
#include <string>

namespace {

std::string quoted(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string text_json(const pages::Text& t)
{
    return "{\"row\": " + std::to_string(t.row) + ", \"col\": " + std::to_string(t.col) +
           ", \"text\": " + quoted(t.text) + "}";
}

std::string page_json(const pages::Page& page)
{
    std::string texts;
    for (const pages::Text& t : page.texts)
        texts += (texts.empty() ? "" : ", ") + text_json(t);
    return "{\"name\": " + quoted(page.name) + ", \"keys\": " + quoted(page.keys) +
           ", \"attr\": " + std::to_string(page.attr) + ", \"texts\": [" + texts +
           "], \"cursor\": {\"col\": " + std::to_string(page.cursor.col) +
           ", \"row\": " + std::to_string(page.cursor.row) + "}}";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pages_json FILE\n");
        return 2;
    }
    std::string all;
    for (const pages::Page* page : pages::all)
        all += (all.empty() ? "\n  " : ",\n  ") + page_json(*page);
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "{\"pages\": [%s],\n \"notice\": %s,\n \"celsius_result_of_100\": %s}\n",
                 all.c_str(), text_json(pages::notice).c_str(),
                 text_json(pages::celsius_result_of_100).c_str());
    return std::fclose(out) == 0 ? 0 : 1;
}
