/*
 * Checks a Session from three sides: the cells on its screen, the raw bytes the program wrote, and
 * the state of processes as /proc tells it. Screen checks compare cells with a Page's texts and
 * background, and shows() repeats that comparison until it finds no difference or time runs out.
 * Checks on raw output take an offset that the caller reads from raw().size() before the action,
 * so that older output does not count. The process checks rest on process_info(), which reads the
 * state afresh at each call.
 */
#include "terminal_checks.h"

#include <dirent.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {

// One pass over the bytes: "\x1b[1;31mHi" gives a csi piece at 0 with params "1;31" and final 'm',
// then a text piece at 7. A text piece records only where it starts. A sequence cut off by the end
// is left out of the pieces and clears `complete`.
Pieces cut_into_pieces(std::string_view bytes)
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
            // A CSI sequence ends at its first byte from 0x40 to 0x7E. What comes before goes into
            // params, intermediate bytes too: "\x1b[3 q" has params "3 " and final 'q'.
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
    // Counts the continuation bytes (10xxxxxx) at the end, so that the byte before them can be
    // judged as a lead byte.
    while (back < bytes.size() && back < 4 &&
           (static_cast<unsigned char>(bytes[bytes.size() - 1 - back]) & 0xC0) == 0x80)
        ++back;
    if (back < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[bytes.size() - 1 - back]);
        // The lead byte tells the character's length. Ending in "\xe2\x96", back is 1 and length
        // 3, so 2 < 3 marks the bytes incomplete; with "\x91" added it is 3 < 3 and they are
        // whole.
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (lead >= 0xC0 && back + 1 < length) result.complete = false;
    }
    return result;
}

// An omitted number counts as 0, as terminals read it: "1;;31" gives 1, 0, 31, and empty params
// give a single 0, the reset.
std::vector<int> sgr_numbers(const std::string& params)
{
    std::vector<int> numbers;
    std::stringstream in(params);
    std::string part;
    while (std::getline(in, part, ';'))
        numbers.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
    if (numbers.empty()) numbers.push_back(0);
    return numbers;
}

bool is_sgr(const Piece& p)
{
    return p.kind == Piece::Kind::csi && p.final == 'm';
}

bool is_erase(const Piece& p)
{
    return p.kind == Piece::Kind::csi && (p.final == 'K' || p.final == 'J' || p.final == 'X');
}

::testing::AssertionResult left_as_before(const Session& s)
{
    // Faults are gathered rather than returned at the first, so one failure message tells
    // everything that was left changed.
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

std::string last_cursor_shape(const std::string& raw)
{
    const auto at = raw.rfind(" q");
    if (at == std::string::npos) return {};
    // Searches backwards from the " q" for the start of its sequence; the result is the whole
    // sequence, such as "\x1b[3 q", or empty if there was none.
    const auto start = raw.rfind("\x1b[", at);
    return start == std::string::npos ? std::string{} : raw.substr(start, at + 2 - start);
}

std::optional<ProcessInfo> process_info(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    // The name in parentheses may itself hold spaces and parentheses, so the fields are read from
    // after the last ')': state, parent, group, session.
    const auto name_end = line.rfind(')');
    if (name_end == std::string::npos) return std::nullopt;
    std::istringstream rest(line.substr(name_end + 1));
    ProcessInfo info;
    info.pid = pid;
    rest >> info.state >> info.parent >> info.group >> info.session;
    return info;
}

// `field` is matched as a prefix and should include its colon: "VmRSS:" on "VmRSS:  1234 kB" gives
// 1234. The result is -1 without the file or the line; a matching line without a number makes
// std::stoll throw.
long long proc_number(pid_t pid, const std::string& file, std::string_view field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(field)) return std::stoll(line.substr(field.size()));
    return -1;
}

// Any one of the three links is enough: a child that moved to its own session is still found by
// its parent, and an orphan by its group or session. Zombies count, and so does the leader itself
// while it leads its group or session.
std::vector<ProcessInfo> processes_left_by(pid_t leader)
{
    std::vector<ProcessInfo> left;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return left;
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = std::atoi(entry->d_name);
        // Entries that are not processes, such as "self", turn into 0 here.
        if (pid <= 0) continue;
        const auto info = process_info(pid);
        if (info && (info->session == leader || info->group == leader || info->parent == leader))
            left.push_back(*info);
    }
    closedir(proc);
    return left;
}

bool nothing_left_by(pid_t leader)
{
    using namespace std::chrono_literals;
    for (const auto give_up = Clock::now() + 2s; !processes_left_by(leader).empty();) {
        if (Clock::now() > give_up) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A process that is gone matches no state, so waiting for one runs to the timeout.
bool wait_for_state(Session& s, pid_t pid, char state, Duration timeout)
{
    return s.wait_until(
        [&] {
            const auto info = process_info(pid);
            return info && info->state == state;
        },
        timeout);
}

void no_core_files()
{
    // The hard limit is 0 as well, and children inherit both, so an unprivileged program started
    // later cannot raise it again.
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

Colour ansi_colour(int pc_colour)
{
    // The PC has blue in bit 0 and red in bit 2, ANSI the reverse; bit 3 is bright in both. PC 12,
    // bright red, becomes 1 + 8 = 9.
    static constexpr int ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return Colour::indexed(ansi_of_pc[pc_colour & 7] + (pc_colour & 8));
}

bool shows_text(const Session& s, const Text& t)
{
    return s.text(t.row, t.col, static_cast<int>(t.text.size())) == t.text;
}

// Looks at the title and prompt only; shows() also compares the other texts and the backgrounds.
bool shows_main_menu(Session& s, Duration timeout)
{
    return s.wait_until(
        [&] { return shows_text(s, main_menu.prompt()) && shows_text(s, main_menu.title()); },
        timeout);
}

Colour rgb_colour(int pc_colour)
{
    // The PC's text mode: 0xAA for a colour's part, 0x55 added for bright, brown's green 0x55.
    static constexpr std::uint32_t pc_rgb[16] = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
    };
    const std::uint32_t rgb = pc_rgb[pc_colour & 15];
    return Colour::rgb(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                       static_cast<std::uint8_t>(rgb));
}

// An empty result means the page matches. `colour_of` turns the page's PC colour into the form
// expected on screen, as ansi_colour and rgb_colour do.
std::string page_differences(const Session& s, const Page& page, Colour (*colour_of)(int))
{
    std::ostringstream out;
    const Colour bg = colour_of(page.bg());
    for (const Text& t : page.texts) {
        const std::string shown = s.text(t.row, t.col, static_cast<int>(t.text.size()));
        if (shown != t.text)
            out << "row " << t.row << " col " << t.col << ": \"" << shown << "\"\n";
    }
    // Stops after three wrong cells, since a wrong background would otherwise list up to 2000 of
    // them.
    int wrong = 0;
    for (int row = s.page_top(); row <= s.page_bottom() && wrong < 3; ++row) {
        for (int col = 1; col <= s.cols() && wrong < 3; ++col) {
            const Cell cell = s.cell(col, row);
            const bool in_page = col <= 80 && row <= 25;
            // Inside 80x25 only the background is compared, the texts having been checked above.
            // Outside, a cell must be blank in the terminal's own colours, which catches paint
            // spilling past the page.
            if (in_page ? cell.bg == bg
                        : cell.bg == Colour{} && cell.fg == Colour{} && cell.ch == U' ')
                continue;
            out << "col " << col << " row " << row << ": bg " << cell.bg << "\n";
            ++wrong;
        }
    }
    return out.str();
}

::testing::AssertionResult shows(Session& s, const Page& page, Duration timeout)
{
    std::string why;
    // `why` is replaced at every attempt, so a failure reports the last screen compared.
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

::testing::AssertionResult painted_whole(const Session& s, const Page& page, std::size_t from)
{
    const std::string output = s.raw().substr(from);
    for (const Text& t : page.texts) {
        std::string text = t.text;
        // Blanks at the ends are dropped because a repaint may produce them without writing
        // spaces. A text of blanks alone becomes empty and is found in any output.
        text.erase(0, text.find_first_not_of(' '));
        text.erase(text.find_last_not_of(' ') + 1);
        if (output.find(text) == std::string::npos)
            return ::testing::AssertionFailure()
                   << "\"" << text
                   << "\" was not painted again: " << testing::PrintToString(output);
    }
    return ::testing::AssertionSuccess();
}

// Matches do not overlap: "aa" is counted twice in "aaaa". The needle must not be empty, or the
// search would never advance.
std::size_t count_of(const std::string& haystack, const std::string& needle, std::size_t from)
{
    std::size_t n = 0;
    for (auto at = haystack.find(needle, from); at != std::string::npos;
         at = haystack.find(needle, at + needle.size()))
        ++n;
    return n;
}

bool has_ended(pid_t pid)
{
    const auto info = process_info(pid);
    // A zombie has ended but keeps its /proc entry until its parent collects it.
    return !info || info->state == 'Z';
}

// Returns how many bytes the terminal took, which is fewer than given if the program ends, a write
// fails, `at_most` passes or a whole minute goes by with nothing taken.
std::size_t paste(Session& s, std::string_view bytes, Duration at_most)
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
        // EAGAIN only means that the terminal's input is full for now, and EINTR that a signal
        // came; both are tried again.
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        pollfd out{s.master_fd(), POLLOUT, 0};
        ::poll(&out, 1, 10);
        // Output must be drained between writes: a program blocked on writing its screen would
        // stop reading keys, and neither side would move.
        s.pump(Duration::zero());
    }
    return taken;
}

} // namespace e2e
