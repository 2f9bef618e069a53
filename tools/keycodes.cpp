// keycodes: what a terminal sends for each key, and the PC's codes unitmenu makes of it. For
// anyone reporting a key that does the wrong thing: run it, press the key, send the line.
// The keys are read as unitmenu reads them: the same locale, terminal description, modes (Alt
// as an ESC prefix where the terminal has that mode) and key input, with its wait after an
// Escape. Ctrl+C ends, as it ends unitmenu.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/render.h"
#include "console/screen.h"
#include "console/terminal/events.h"
#include "console/terminal/keyboard.h"
#include "console/terminal/system.h"
#include "console/terminal/terminfo.h"
#include "console/terminal/tty.h"

namespace {

constexpr unsigned char ctrl_c = 3;

void write_out(std::string_view text)
{
    console::tty::write_all(text, -1, -1);
}

using console::events::now_ns;

// The signal a key made (Ctrl+C, Ctrl+\, Ctrl+Z), or the one that asks the tool to end.
volatile std::sig_atomic_t signalled = 0;
// Written by the handler, so that the wait for a key returns (where the handler runs only after
// the wait's call has returned, as a sanitizer's runtime may hold it, no EINTR would say so).
int signal_pipe[2] = {-1, -1};

void take_signal(int signal_number)
{
    signalled = signal_number;
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(signal_pipe[1], &byte, 1);
    errno = saved;
}

void catch_signals()
{
    console::system::open_pipe(signal_pipe);
    struct sigaction action {};
    action.sa_handler = take_signal;
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGINT, SIGQUIT, SIGTSTP, SIGTERM, SIGHUP})
        ::sigaction(signal_number, &action, nullptr);
}

// What unitmenu does on a key that the terminal turns into a signal; whether the tool ends.
bool answer_signal(int signal_number)
{
    switch (signal_number) {
    case SIGINT: write_out("(Ctrl+C: unitmenu ends, status 130)\r\n"); return true;
    case SIGQUIT: write_out("(Ctrl+\\: unitmenu ends, status 131)\r\n"); return true;
    case SIGTSTP: write_out("(Ctrl+Z: unitmenu is suspended)\r\n"); return false;
    default: return true;
    }
}

// The bytes as hex and as text, control characters by name.
std::string shown(std::string_view bytes)
{
    std::string hex, text;
    for (unsigned char c : bytes) {
        char h[4];
        std::snprintf(h, sizeof h, "%02x ", c);
        hex += h;
        if (c == 0x1b) {
            text += "ESC ";
        } else if (c == 0x7f) {
            text += "DEL ";
        } else if (c < 0x20) {
            text += '^';
            text += static_cast<char>(c + 64);
            text += ' ';
        } else {
            text += static_cast<char>(c);
        }
    }
    hex += ' ';
    hex += text;
    return hex;
}

// The codes as unitmenu's getch gives them: 0 and a scan code shown as one key.
std::string shown_codes(const std::vector<std::uint8_t>& codes)
{
    std::string out;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (!out.empty()) out += ", ";
        if (codes[i] == 0 && i + 1 < codes.size()) {
            out += "0 ";
            ++i;
        }
        out += std::to_string(codes[i]);
    }
    return out.empty() ? "(no key)" : out;
}

} // namespace

int main()
{
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "keycodes: standard input and output must be a terminal\n");
        return 1;
    }
    const console::TerminalDescription description =
        console::describe_terminal(console::character_locale());
    if (!description.refusal.empty()) {
        std::fprintf(stderr, "keycodes: %s\n", description.refusal.c_str());
        return 1;
    }
    const console::Profile& profile = description.profile;
    if (!console::tty::open()) return 1;
    console::KeyInput keys = console::terminal_key_input(profile);
    catch_signals();
    if (!console::tty::enter_raw_mode()) return 1;
    // The terminal's modes as unitmenu sets them, and put back as it puts them back.
    console::Renderer renderer(profile);
    std::string modes;
    renderer.start(modes);
    write_out(modes);
    write_out("Press keys; Ctrl+C ends.\r\n");

    std::string seen; // the bytes of the keys not yet shown
    std::vector<std::uint8_t> codes;
    bool done = false;
    while (!done) {
        console::events::Watch watches[2] = {
            {keys.room() > 0 ? STDIN_FILENO : -1, true, false, false},
            {signal_pipe[0], true, false, false}};
        const long long deadline = keys.room() > 0 ? keys.deadline().value_or(-1) : 0;
        const int ready = console::events::wait(watches, deadline);
        if ((ready < 0 && errno == EINTR) || watches[1].ready) {
            char bytes[64];
            while (::read(signal_pipe[0], bytes, sizeof bytes) > 0) {}
            if (signalled != 0) done = answer_signal(signalled);
            signalled = 0;
            continue;
        }
        if (ready < 0) break;
        if (watches[0].ready) {
            char bytes[4096];
            const ssize_t n = ::read(STDIN_FILENO, bytes, std::min(sizeof bytes, keys.room()));
            if (n <= 0) break;
            const std::string_view read(bytes, static_cast<std::size_t>(n));
            keys.feed(read, now_ns());
            seen += read;
        } else {
            keys.expire(now_ns()); // nothing more to read: a sequence cut short is what it holds
        }
        while (!keys.empty())
            codes.push_back(keys.take());
        // A line once no sequence is unfinished: the bytes, then the codes they made.
        if (!keys.deadline() && !seen.empty()) {
            write_out(shown(seen) + "  ->  " + shown_codes(codes) + "\r\n");
            for (std::uint8_t code : codes)
                done = done || code == ctrl_c;
            seen.clear();
            codes.clear();
        }
    }
    std::string back;
    renderer.finish(console::Screen{}, back);
    write_out(back);
    console::tty::restore_modes();
    return 0;
}
