// What the tests of the program's life in a terminal look at beyond the screen: the escape
// sequences it sent, whether it left the terminal as it found it, and the processes around it.
#pragma once

#include <dirent.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "tests/pages.h"

namespace e2e {

using namespace std::chrono_literals;

// One piece of the program's output: a control sequence or a run of text.
struct Piece {
    enum class Kind { text, csi, escape };
    Kind kind = Kind::text;
    std::string params; // of a CSI: the bytes between "ESC [" and the final byte
    char final = 0;     // of a CSI or another escape sequence
    std::size_t at = 0; // offset in the output
};

// Cuts the output into sequences and text. `complete` is false when it ends inside an escape
// sequence or inside a UTF-8 character.
struct Pieces {
    std::vector<Piece> pieces;
    bool complete = true;
};

inline Pieces cut_into_pieces(std::string_view bytes)
{
    Pieces result;
    std::size_t i = 0;
    while (i < bytes.size()) {
        Piece piece;
        piece.at = i;
        if (bytes[i] != '\x1b') {
            piece.kind = Piece::Kind::text;
            while (i < bytes.size() && bytes[i] != '\x1b')
                ++i;
            result.pieces.push_back(piece);
            continue;
        }
        if (i + 1 == bytes.size()) {
            result.complete = false;
            break;
        }
        if (bytes[i + 1] == '[') {
            std::size_t end = i + 2;
            while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E))
                ++end;
            if (end == bytes.size()) {
                result.complete = false;
                break;
            }
            piece.kind = Piece::Kind::csi;
            piece.params = std::string(bytes.substr(i + 2, end - i - 2));
            piece.final = bytes[end];
            i = end + 1;
        } else {
            piece.kind = Piece::Kind::escape;
            piece.final = bytes[i + 1];
            i += 2;
        }
        result.pieces.push_back(piece);
    }
    // A UTF-8 character cut short: a lead byte whose continuation bytes are missing.
    std::size_t back = 0;
    while (back < bytes.size() && back < 4 &&
           (static_cast<unsigned char>(bytes[bytes.size() - 1 - back]) & 0xC0) == 0x80)
        ++back;
    if (back < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[bytes.size() - 1 - back]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (lead >= 0xC0 && back + 1 < length) result.complete = false;
    }
    return result;
}

// The parameters of an SGR sequence, "" counting as 0.
inline std::vector<int> sgr_numbers(const std::string& params)
{
    std::vector<int> numbers;
    std::stringstream in(params);
    std::string part;
    while (std::getline(in, part, ';'))
        numbers.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
    if (numbers.empty()) numbers.push_back(0);
    return numbers;
}

inline bool is_sgr(const Piece& p)
{
    return p.kind == Piece::Kind::csi && p.final == 'm';
}

// Erase in line, erase in display, erase characters: the sequences that fill with the current
// background colour on a terminal with background-colour erase.
inline bool is_erase(const Piece& p)
{
    return p.kind == Piece::Kind::csi && (p.final == 'K' || p.final == 'J' || p.final == 'X');
}

// The terminal is left as it was before the program: modes, colours, a visible cursor.
inline ::testing::AssertionResult left_as_before(const Session& s)
{
    auto failure = ::testing::AssertionFailure();
    bool failed = false;
    if (!same_modes(s.modes(), s.modes_at_start())) {
        failure << "modes left: " << describe(s.modes())
                << "\nmodes before: " << describe(s.modes_at_start()) << "\n";
        failed = true;
    }
    const Cell pen = s.pen();
    if (pen.fg != Colour{} || pen.bg != Colour{} || pen.bold || pen.blink || pen.reverse ||
        pen.underline) {
        failure << "colours not reset: fg " << pen.fg << " bg " << pen.bg << "\n";
        failed = true;
    }
    if (!s.cursor_visible()) {
        failure << "cursor hidden\n";
        failed = true;
    }
    return failed ? failure : ::testing::AssertionSuccess();
}

// The last cursor-shape request sent (DECSCUSR, "ESC [ n SP q"); empty when none was.
inline std::string last_cursor_shape(const std::string& raw)
{
    const auto at = raw.rfind(" q");
    if (at == std::string::npos) return {};
    const auto start = raw.rfind("\x1b[", at);
    return start == std::string::npos ? std::string{} : raw.substr(start, at + 2 - start);
}

// Fields of /proc/<pid>/stat after the command name: state, parent, group, session.
struct ProcessInfo {
    pid_t pid = 0;
    char state = '?';
    pid_t parent = 0, group = 0, session = 0;
};

inline std::optional<ProcessInfo> process_info(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    const auto name_end = line.rfind(')');
    if (name_end == std::string::npos) return std::nullopt;
    std::istringstream rest(line.substr(name_end + 1));
    ProcessInfo info;
    info.pid = pid;
    rest >> info.state >> info.parent >> info.group >> info.session;
    return info;
}

// Every process still in the session or the process group that `leader` started.
inline std::vector<ProcessInfo> processes_left_by(pid_t leader)
{
    std::vector<ProcessInfo> left;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return left;
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        const auto info = process_info(pid);
        if (info && (info->session == leader || info->group == leader || info->parent == leader))
            left.push_back(*info);
    }
    closedir(proc);
    return left;
}

// Waits until the process reaches a state ('T': stopped, 'S': sleeping, ...).
inline bool wait_for_state(Session& s, pid_t pid, char state, Duration timeout)
{
    return s.wait_until(
        [&] {
            const auto info = process_info(pid);
            return info && info->state == state;
        },
        timeout);
}

// A fault must not leave a core file behind in the test's directory.
inline void no_core_files()
{
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

// The program's pages, as every test sees them.
using Page = pages::Page;
using Text = pages::Text;
inline const Page& main_menu = pages::main_menu;
inline const Page& temperature_menu = pages::temperature_menu;
inline const Page& distance_menu = pages::distance_menu;

// The PC's colour numbers under the ANSI palette's (the PC's blue 1 is ANSI 4, its red 4 is
// ANSI 1, its yellow 14 is ANSI 11). Written out here on purpose, apart from the renderer's
// own table: these tests check that table.
inline Colour ansi_colour(int pc_colour)
{
    static constexpr int ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return Colour::indexed(ansi_of_pc[pc_colour & 7] + (pc_colour & 8));
}

// The text at its place, read from the screen.
inline bool shows_text(const Session& s, const Text& t)
{
    return s.text(t.row, t.col, static_cast<int>(t.text.size())) == t.text;
}

inline bool shows_main_menu(Session& s, Duration timeout = 5s)
{
    return s.wait_until(
        [&] { return shows_text(s, main_menu.prompt()) && shows_text(s, main_menu.title()); },
        timeout);
}

// What keeps the screen from showing the page: its texts, every cell of the 80x25 page the
// terminal shows in its background colour, and anything the terminal has beyond the page
// blank in its own colours. Empty when it does.
inline std::string page_differences(const Session& s, const Page& page)
{
    std::ostringstream out;
    const Colour bg = ansi_colour(page.bg());
    for (const Text& t : page.texts) {
        const std::string shown = s.text(t.row, t.col, static_cast<int>(t.text.size()));
        if (shown != t.text)
            out << "row " << t.row << " col " << t.col << ": \"" << shown << "\"\n";
    }
    int wrong = 0;
    for (int row = s.page_top(); row <= s.page_bottom() && wrong < 3; ++row) {
        for (int col = 1; col <= s.cols() && wrong < 3; ++col) {
            const Cell cell = s.cell(col, row);
            const bool in_page = col <= 80 && row <= 25;
            if (in_page ? cell.bg == bg
                        : cell.bg == Colour{} && cell.fg == Colour{} && cell.ch == U' ')
                continue;
            out << "col " << col << " row " << row << ": bg " << cell.bg << "\n";
            ++wrong;
        }
    }
    return out.str();
}

inline ::testing::AssertionResult shows(Session& s, const Page& page, Duration timeout = 5s)
{
    std::string why;
    if (s.wait_until(
            [&] {
                why = page_differences(s, page);
                return why.empty();
            },
            timeout))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the " << page.name << " is not shown whole:\n"
                                         << why << s.dump();
}

// The process has ended (a zombie not yet reaped, or gone).
inline bool has_ended(pid_t pid)
{
    const auto info = process_info(pid);
    return !info || info->state == 'Z';
}

// Types `bytes` as fast as the program takes them, reading its output meanwhile, until all are
// taken, the program has ended, `at_most` has passed, or the program has taken nothing for a
// minute. Returns how many bytes the terminal took: every one that write() accepted.
inline std::size_t paste(Session& s, std::string_view bytes, Duration at_most = 30min)
{
    const auto start = Clock::now();
    auto last_taken = start;
    std::size_t taken = 0;
    while (!bytes.empty() && !has_ended(s.pid())) {
        const auto now = Clock::now();
        if (now - start >= at_most || now - last_taken >= 1min) break;
        const ssize_t n = ::write(s.master_fd(), bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            taken += static_cast<std::size_t>(n);
            last_taken = Clock::now();
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        pollfd out{s.master_fd(), POLLOUT, 0};
        ::poll(&out, 1, 10);
        s.pump(Duration::zero());
    }
    return taken;
}

} // namespace e2e
