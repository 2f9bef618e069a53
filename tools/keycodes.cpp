// keycodes: what a terminal sends for each key, and the PC's codes unitmenu makes of it. For
// anyone reporting a key that does the wrong thing: run it, press the key, send the line.
// The terminal is set as unitmenu sets it (raw, Alt as ESC on an xterm); Ctrl+C ends.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/terminal/keys.h"
#include "console/terminal/profile.h"

namespace {

// As unitmenu waits for the rest of a sequence after an Escape.
constexpr int escape_wait_ms = 25;
constexpr unsigned char ctrl_c = 3;

void write_out(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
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
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) return 1;
    termios raw = saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP); // as unitmenu
    // No echo, no line editing, and Ctrl+C a byte too, shown before it ends the tool.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);

    const char* term = std::getenv("TERM");
    const console::Profile profile = console::profile_for(term ? term : "", false, true);
    if (profile.alt_as_escape) write_out("\x1b[?1036s\x1b[?1036h");
    write_out("Press keys; Ctrl+C ends.\r\n");

    const console::keys::Options options{saved.c_cc[VERASE], true};
    console::keys::Skipping skipping = console::keys::Skipping::nothing;
    std::string pending, seen;
    bool done = false;
    while (!done) {
        pollfd in{STDIN_FILENO, POLLIN, 0};
        const bool in_sequence = !pending.empty() || skipping != console::keys::Skipping::nothing;
        const int ready = ::poll(&in, 1, in_sequence ? escape_wait_ms : -1);
        if (ready < 0 && errno == EINTR) continue;
        char bytes[4096];
        ssize_t n = 0;
        if (ready > 0) {
            n = ::read(STDIN_FILENO, bytes, sizeof bytes);
            if (n <= 0) break;
            pending.append(bytes, static_cast<std::size_t>(n));
            seen.append(bytes, static_cast<std::size_t>(n));
        }
        const auto decoded = console::keys::decode(pending, ready > 0, options, skipping);
        pending.erase(0, decoded.consumed);
        skipping = decoded.skipping;
        if (ready == 0) pending.clear();
        if (!decoded.codes.empty() ||
            (pending.empty() && skipping == console::keys::Skipping::nothing && !seen.empty())) {
            std::string line = shown(seen);
            line += "  ->  ";
            line += shown_codes(decoded.codes);
            line += "\r\n";
            write_out(line);
            seen.clear();
        }
        for (std::uint8_t code : decoded.codes)
            done = done || code == ctrl_c;
    }
    if (profile.alt_as_escape) write_out("\x1b[?1036r");
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &saved);
    return 0;
}
