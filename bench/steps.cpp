/*
 * Drives a program in its terminal session for the measurements, and prepares what they need
 * beside it. The session steps wait on what the screen shows or on the list of output chunks,
 * whose arrival times give the figures; a step that fails goes through expect, which ends the
 * whole benchmark with status 2. The other half runs shell commands, compiles C sources into a
 * given directory and writes the texts and arguments other programs are started with.
 */
#include "steps.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

namespace bench {

using e2e::Clock;
using e2e::Duration;
using e2e::Session;

bool shows(const Session& s, const pages::Page& page)
{
    const pages::Text& title = page.title();
    const pages::Text& prompt = page.prompt();
    return s.cursor() == e2e::Position{page.cursor.col, page.cursor.row} &&
           s.text(prompt.row, prompt.col, static_cast<int>(prompt.text.size())) == prompt.text &&
           s.text(title.row, title.col, static_cast<int>(title.text.size())) == title.text &&
           !shows_notice(s);
}

bool shows_notice(const Session& s)
{
    const pages::Text& notice = pages::notice;
    return s.text(notice.row, notice.col, static_cast<int>(notice.text.size())) == notice.text;
}

bool shows_text_anywhere(const Session& s, const std::string& text)
{
    // Both ends are included. Each row is searched by itself, so a text that wraps onto the next
    // row is not found.
    for (int row = s.page_top(); row <= s.page_bottom(); ++row)
        if (s.text(row).find(text) != std::string::npos) return true;
    return false;
}

void expect(bool ok, const std::string& what, const Session& s)
{
    if (ok) return;
    std::cerr << "unitmenu_bench: " << what << " did not happen; the screen:\n" << s.dump();
    std::exit(2);
}

void wait_for(Session& s, const pages::Page& page, const std::string& what, Duration timeout)
{
    expect(s.wait_until([&] { return shows(s, page); }, timeout), what, s);
}

void settle(Session& s)
{
    // Returns after at most 5 s even if output is still coming; no failure is reported.
    s.wait_quiet(100ms, 5s);
}

Duration answer_time(Session& s, std::string_view key)
{
    // Counted before the key is sent, so that chunks()[seen] is the first one after it: with 7
    // chunks so far, the answer is chunks()[7]. Output still due from an earlier step would be
    // taken for the answer, so settle first.
    const std::size_t seen = s.chunks().size();
    const auto sent = Clock::now();
    s.send(key);
    expect(s.wait_until([&] { return s.chunks().size() > seen; }, 5s), "an answer to a key", s);
    return s.chunks()[seen].at - sent;
}

Duration longest_pause(const Session& s, std::size_t from)
{
    Duration longest{};
    // The gap before chunk `from` itself is left out. Chunks at 0, 3 and 10 ms give 7 ms from 0 or
    // 1, and zero from 2, where no pair is left.
    for (std::size_t i = from + 1; i < s.chunks().size(); ++i)
        longest = std::max(longest, s.chunks()[i].at - s.chunks()[i - 1].at);
    return longest;
}

std::string binary_path(const std::string& name)
{
    std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(path, dir, ':')) {
        const std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

namespace {

int run_command(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

std::string c_string_literal(std::string_view bytes)
{
    std::string s = "\"";
    for (unsigned char c : bytes) {
        char escape[8];
        // Always three octal digits, the most C reads in such an escape, so a digit that follows
        // stays a character of its own: ESC and then "2" become \0332. The question mark is
        // escaped too, lest two of them begin a trigraph.
        std::snprintf(escape, sizeof escape, "\\%03o", c);
        s += (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') ? std::string(1, c)
                                                                          : escape;
    }
    return s + "\"";
}

std::string build_c(const std::string& dir, const std::string& name, const std::string& source,
                    const std::string& flags)
{
    const std::string file = dir + "/" + name + ".c", binary = dir + "/" + name;
    // The temporary stream closes at the end of this statement, so the source is complete on disk
    // before cc reads it.
    std::ofstream(file) << source;
    // The flags come after the source because a linker may take from a library only what earlier
    // files have asked for.
    if (run_command("cc -O2 -o " + binary + " " + file + " " + flags) != 0) {
        std::cerr << "unitmenu_bench: cannot build " << name << " with cc\n";
        std::exit(2);
    }
    return binary;
}

std::string trimmed(std::string s)
{
    s.erase(0, s.find_first_not_of(" \t"));
    // For a string of blanks alone the search gives npos, and npos + 1 wraps to 0, so the result
    // is empty.
    s.erase(s.find_last_not_of(" \t\r\n") + 1);
    return s;
}

std::pair<std::string, int> output_of(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {out, -1};
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    // The status is known only once the pipe is read to its end and closed. -1 stands both for a
    // command that could not be started and for a shell that did not exit normally.
    const int status = ::pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string alsa_file_config(const std::string& dir)
{
    const std::string path = dir + "/asound.conf";
    // The null slave swallows the sound, so the capture needs no sound device.
    std::ofstream(path) << "pcm.!default {\n    type file\n    slave.pcm \"discard\"\n"
                        << "    file \"" << dir << "/alert.wav\"\n    format \"wav\"\n}\n"
                        << "pcm.discard {\n    type null\n}\n";
    return path;
}

namespace {

// The main menu's four choices ("1.CONVERT TEMPERATURE": tag 1, item "CONVERT TEMPERATURE"),
// the title and the prompt left out.
std::vector<std::pair<std::string, std::string>> main_menu_choices()
{
    const auto& texts = pages::main_menu.texts;
    std::vector<std::pair<std::string, std::string>> choices;
    // Relies on the title being the first text and the prompt the last.
    for (auto t = texts.begin() + 1; t + 1 != texts.end(); ++t) {
        const auto point = t->text.find('.');
        choices.emplace_back(t->text.substr(0, point), t->text.substr(point + 1));
    }
    return choices;
}

} // namespace

// The same menu in dialog or whiptail.
std::vector<std::string> peer_menu_args(const std::string& title)
{
    std::vector<std::string> args{"--menu", title, "16", "50", "4"};
    for (const auto& [tag, item] : main_menu_choices()) {
        args.push_back(tag);
        args.push_back(item);
    }
    return args;
}

bool shows_peer_menu(const e2e::Session& s)
{
    for (const auto& choice : main_menu_choices())
        if (!shows_text_anywhere(s, choice.second)) return false;
    // The button is asked for besides the items, so a menu drawn only as far as its list does not
    // count as shown.
    return shows_text_anywhere(s, "Cancel");
}

} // namespace bench
