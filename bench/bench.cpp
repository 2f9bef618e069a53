// unitmenu's benchmark: the real binary in an 80x25 pseudo-terminal, measured beside the
// programs a user would pick instead and beside what the terminal itself allows. Every figure
// in the table is a ratio or a count, so that it holds on a busy machine.
//
//   unitmenu_bench [--quick] [--verbose]
//
// --quick takes fewer samples and shorter idle windows, for trying the benchmark itself;
// --verbose shows the bytes sent and the smallest encoding of each screen change.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "harness.h"
#include "min_encoder.h"
#include "proc.h"
#include "replay.h"
#include "wav.h"

namespace {

using namespace std::chrono_literals;
using e2e::Clock;
using e2e::Duration;
using e2e::Options;
using e2e::Position;
using e2e::Session;

struct Settings {
    int start_runs = 21;
    int menu_keys = 1000;
    int entry_keys = 1000;
    Duration idle = 10s;
    int alert_cycles = 10;
};

// ----- Figures ---------------------------------------------------------------------------

double ms(Duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double us(Duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The value below which `p` of the samples fall (nearest rank).
double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size())));
    return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

std::string fixed(double value, int decimals)
{
    char s[64];
    std::snprintf(s, sizeof s, "%.*f", decimals, value);
    return s;
}

std::string signed_fixed(double value, int decimals)
{
    return (value >= 0 ? "+" : "") + fixed(value, decimals);
}

std::string percent_over(double value, double reference)
{
    return signed_fixed(100.0 * (value / reference - 1.0), 0) + " %";
}

struct Row {
    std::string measurement, unitmenu, beside, figure, target, verdict;
};

class Table {
  public:
    void add(Row row) { rows_.push_back(std::move(row)); }
    void note(std::string text) { notes_.push_back(std::move(text)); }

    // Markdown, so that the same text goes into README.md.
    void print(std::ostream& out) const
    {
        const Row header{"measurement", "unitmenu", "beside it", "figure", "target", "verdict"};
        std::array<std::size_t, 6> width{};
        auto cells = [](const Row& r) {
            return std::array<const std::string*, 6>{&r.measurement, &r.unitmenu, &r.beside,
                                                     &r.figure,      &r.target,   &r.verdict};
        };
        for (const Row* r : all(header))
            for (std::size_t i = 0; i < 6; ++i)
                width[i] = std::max(width[i], display_width(*cells(*r)[i]));
        auto line = [&](const Row& r) {
            out << '|';
            for (std::size_t i = 0; i < 6; ++i) {
                const std::string& c = *cells(r)[i];
                out << ' ' << c << std::string(width[i] - display_width(c), ' ') << " |";
            }
            out << '\n';
        };
        line(header);
        out << '|';
        for (std::size_t i = 0; i < 6; ++i)
            out << std::string(width[i] + 2, '-') << '|';
        out << '\n';
        for (const Row& r : rows_)
            line(r);
        if (!notes_.empty()) out << '\n';
        for (const auto& n : notes_)
            out << "- " << n << '\n';
    }

  private:
    std::vector<const Row*> all(const Row& header) const
    {
        std::vector<const Row*> v{&header};
        for (const Row& r : rows_)
            v.push_back(&r);
        return v;
    }
    static std::size_t display_width(const std::string& s)
    {
        return static_cast<std::size_t>(
            std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
    }

    std::vector<Row> rows_;
    std::vector<std::string> notes_;
};

std::string verdict(bool met, const std::string& by = {})
{
    return met ? "met" : "missed" + (by.empty() ? std::string{} : " by " + by);
}

// ----- The pages of the program ----------------------------------------------------------

const std::string notice = "THAT'S NOT ON THE MENU,DOPE!!";

struct Page {
    int title_row, title_col;
    std::string title;
    int prompt_row, prompt_col;
    Position cursor;
};

const Page main_menu{8, 25, "****** Main Menu ******", 19, 25, {51, 19}};
const Page temperature_menu{8, 25, "****** TEMERATURE CONVERSION ******", 17, 26, {52, 17}};
const std::string prompt = "PLEASE ENTER YOUR CHOICE: ";
const std::string celsius_prompt = "PLEASE ENTER A VALUE IN DEGREES CELCIUS: ";

// The page complete: its title, its prompt with the cursor after it, and no notice.
bool shows(const Session& s, const Page& page)
{
    return s.cursor() == page.cursor && s.text(page.prompt_row, page.prompt_col, 26) == prompt &&
           s.text(page.title_row, page.title_col, static_cast<int>(page.title.size())) ==
               page.title &&
           s.text(25, 20, 29) != notice;
}

bool shows_notice(const Session& s)
{
    return s.text(25, 20, 29) == notice;
}

bool shows_text_anywhere(const Session& s, const std::string& text)
{
    for (int row = 1; row <= s.rows(); ++row)
        if (s.text(row).find(text) != std::string::npos) return true;
    return false;
}

void expect(bool ok, const std::string& what, const Session& s)
{
    if (ok) return;
    std::cerr << "unitmenu_bench: " << what << " did not happen; the screen:\n" << s.dump();
    std::exit(2);
}

void wait_for(Session& s, const Page& page, const std::string& what, Duration timeout = 5s)
{
    expect(s.wait_until([&] { return shows(s, page); }, timeout), what, s);
}

// Waits until nothing more comes for a tenth of a second: the output of a step is complete.
void settle(Session& s)
{
    s.wait_quiet(100ms, 5s);
}

// Sends a key and waits for the first byte of the answer; gives the time it took.
Duration answer_time(Session& s, std::string_view key)
{
    const std::size_t seen = s.chunks().size();
    const auto sent = Clock::now();
    s.send(key);
    expect(s.wait_until([&] { return s.chunks().size() > seen; }, 5s), "an answer to a key", s);
    return s.chunks()[seen].at - sent;
}

// The longest pause between two pieces of output from chunk `from` on.
Duration longest_pause(const Session& s, std::size_t from)
{
    Duration longest{};
    for (std::size_t i = from + 1; i < s.chunks().size(); ++i)
        longest = std::max(longest, s.chunks()[i].at - s.chunks()[i - 1].at);
    return longest;
}

// ----- Helpers outside the terminal ------------------------------------------------------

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

int run_command(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string c_string_literal(std::string_view bytes)
{
    std::string s = "\"";
    for (unsigned char c : bytes) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\%03o", c);
        s += (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') ? std::string(1, c)
                                                                          : escape;
    }
    return s + "\"";
}

// A C program, built with the machine's cc.
std::string build_c(const std::string& dir, const std::string& name, const std::string& source)
{
    const std::string file = dir + "/" + name + ".c", binary = dir + "/" + name;
    std::ofstream(file) << source;
    if (run_command("cc -O2 -o " + binary + " " + file) != 0) {
        std::cerr << "unitmenu_bench: cannot build " << name << " with cc\n";
        std::exit(2);
    }
    return binary;
}

// The floor of the start: writes the given bytes in one write() and waits for a key.
std::string build_start_floor(const std::string& dir, std::string_view page)
{
    return build_c(dir, "floor",
                   "#include <unistd.h>\n"
                   "static const char page[] = " +
                       c_string_literal(page) +
                       ";\n"
                       "int main(void)\n{\n    char key;\n"
                       "    if (write(1, page, sizeof page - 1) < 0) return 1;\n"
                       "    return read(0, &key, 1) < 0;\n}\n");
}

// The floor of key to echo: raw mode, and every byte read written straight back.
std::string build_echo_floor(const std::string& dir)
{
    return build_c(dir, "echo",
                   "#include <termios.h>\n#include <unistd.h>\n"
                   "int main(void)\n{\n    struct termios t;\n    char c;\n"
                   "    tcgetattr(0, &t);\n    t.c_lflag &= ~(ICANON | ECHO);\n"
                   "    t.c_cc[VMIN] = 1;\n    t.c_cc[VTIME] = 0;\n"
                   "    tcsetattr(0, TCSANOW, &t);\n"
                   "    while (read(0, &c, 1) == 1)\n"
                   "        if (write(1, &c, 1) != 1) return 1;\n    return 0;\n}\n");
}

// ----- 1. Start to page -----------------------------------------------------------------

struct Contender {
    std::string name;
    Options options;
    std::function<bool(const Session&)> complete;
    std::vector<double> times;
    std::string first_paint; // of the last run
};

// Exec to the last byte of the complete page, in milliseconds.
double start_to_page(Contender& c)
{
    Session s(c.options);
    expect(s.wait_until([&] { return c.complete(s); }, 5s), c.name + " showing its page", s);
    settle(s);
    c.first_paint = s.raw();
    return ms(s.chunks().back().at - s.started());
}

std::vector<std::string> peer_menu_args(const std::string& title)
{
    return {"--menu",
            title,
            "16",
            "50",
            "4",
            "1",
            "CONVERT TEMPERATURE",
            "2",
            "CONVERT SMALL MEASUREMENTS",
            "3",
            "CONVERT DISTANCE",
            "4",
            "EXIT TO DOS"};
}

bool shows_peer_menu(const Session& s)
{
    return shows_text_anywhere(s, "CONVERT TEMPERATURE") && shows_text_anywhere(s, "EXIT TO DOS") &&
           shows_text_anywhere(s, "Cancel");
}

struct StartFigures {
    std::string unitmenu_first_paint;
    std::string dialog_first_paint;
};

StartFigures measure_start(const Settings& settings, const std::string& dir, Table& table)
{
    // The floor writes exactly what unitmenu writes up to its complete page.
    Contender unitmenu{
        "unitmenu", {}, [](const Session& s) { return shows(s, main_menu); }, {}, {}};
    start_to_page(unitmenu);
    Contender floor{"floor", {}, unitmenu.complete, {}, {}};
    floor.options.program = build_start_floor(dir, unitmenu.first_paint);

    std::vector<Contender> contenders{unitmenu, floor};
    for (const char* peer : {"dialog", "whiptail"}) {
        const std::string path = binary_path(peer);
        if (path.empty()) {
            table.note(std::string(peer) + " is not installed: left out of the start figures.");
            continue;
        }
        Contender c{peer, {}, shows_peer_menu, {}, {}};
        c.options.program = path;
        c.options.args = peer_menu_args("Main Menu");
        contenders.push_back(c);
    }
    // One run of each in turn, so that a busy moment of the machine falls on all alike.
    for (int run = 0; run < settings.start_runs; ++run)
        for (auto& c : contenders)
            c.times.push_back(start_to_page(c));

    auto median_of = [&](const std::string& name) {
        for (auto& c : contenders)
            if (c.name == name) return median(c.times);
        return 0.0;
    };
    const double own = median_of("unitmenu"), base = median_of("floor");
    std::string peers;
    double fastest_peer = 0;
    std::string fastest_name;
    for (auto& c : contenders) {
        if (c.name == "unitmenu" || c.name == "floor") continue;
        peers += ", " + c.name + " " + fixed(median(c.times), 2) + " ms";
        if (fastest_peer == 0 || median(c.times) < fastest_peer) {
            fastest_peer = median(c.times);
            fastest_name = c.name;
        }
    }
    const std::string runs = " (median of " + std::to_string(settings.start_runs) + ")";
    table.add({"1. start to page: unitmenu / floor" + runs, fixed(own, 2) + " ms",
               "floor " + fixed(base, 2) + " ms", fixed(own / base, 2) + "×", "≤ 1.15×",
               verdict(own / base <= 1.15, percent_over(own / base, 1.15))});
    if (fastest_peer > 0) {
        table.add({"1. start to page: unitmenu / faster peer" + runs, fixed(own, 2) + " ms",
                   peers.substr(2), fixed(own / fastest_peer, 2) + "× " + fastest_name, "< 0.5×",
                   verdict(own / fastest_peer < 0.5, percent_over(own / fastest_peer, 0.5))});
    }
    StartFigures figures{unitmenu.first_paint, {}};
    for (auto& c : contenders)
        if (c.name == "dialog") figures.dialog_first_paint = c.first_paint;
    return figures;
}

// ----- 2. Bytes to the terminal ----------------------------------------------------------

// The smallest encoding of the change from the first `from` bytes of a log to the first `to`,
// checked by playing it into an emulator; `from` 0: nothing known of the terminal.
struct Smallest {
    std::string encoding;
    bool verified;
};

bool verbose = false;

// Bytes as C would write them, for reading the encodings side by side.
std::string escaped(std::string_view bytes)
{
    std::string s;
    for (unsigned char c : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        s += c == 0x1b                 ? std::string("\\e")
             : (c >= 0x20 && c < 0x7F) ? std::string(1, static_cast<char>(c))
                                       : hex;
    }
    return s;
}

Smallest smallest_change(const std::string& log, std::size_t from, std::size_t to)
{
    const bench::Snapshot after = bench::screen_after(log, to);
    std::string encoding;
    bench::Replay check;
    if (from == 0) {
        encoding = bench::smallest_encoding(nullptr, after);
    } else {
        const bench::Snapshot before = bench::screen_after(log, from);
        encoding = bench::smallest_encoding(&before, after);
        check.feed(std::string_view(log).substr(0, from));
    }
    check.feed(encoding);
    return {encoding, bench::same_screen(check.snapshot(), after)};
}

// The cursor shape the program sets: a mode, not a cell, sent once at the start.
std::size_t cursor_shape_bytes(const std::string& paint)
{
    std::smatch m;
    static const std::regex shape("\x1b\\[[0-9]* q");
    return std::regex_search(paint, m, shape) ? static_cast<std::size_t>(m.length(0)) : 0;
}

void add_bytes_row(Table& table, const std::string& what, std::string_view sent,
                   const Smallest& smallest, std::size_t extra_smallest = 0, bool has_target = true)
{
    if (verbose)
        std::cerr << what << "\n  sent:     " << escaped(sent)
                  << "\n  smallest: " << escaped(smallest.encoding) << "\n";
    const std::size_t least = smallest.encoding.size() + extra_smallest;
    const double ratio = static_cast<double>(sent.size()) / static_cast<double>(least);
    table.add(
        {what, std::to_string(sent.size()) + " B",
         "smallest " + std::to_string(least) + " B" + (smallest.verified ? "" : " (unchecked)"),
         fixed(ratio, 2) + "×", has_target ? "≤ 1.10×" : "(peer, for comparison)",
         has_target ? verdict(ratio <= 1.10, percent_over(ratio, 1.10)) : ""});
}

void measure_bytes(const StartFigures& start, Table& table)
{
    Session s;
    wait_for(s, main_menu, "the main menu");
    settle(s);
    const std::size_t painted = s.raw().size();

    s.send("x");
    expect(s.wait_until([&] { return shows_notice(s); }, 5s), "the invalid-choice notice", s);
    settle(s);
    const std::size_t noticed = s.raw().size();
    wait_for(s, main_menu, "the main menu after the notice");
    settle(s);
    const std::size_t repainted = s.raw().size();

    s.send("1");
    wait_for(s, temperature_menu, "the temperature menu");
    settle(s);
    s.send("1");
    expect(s.wait_for_text(12, 17, celsius_prompt, 5s), "the Celsius prompt", s);
    s.send("100");
    s.press(e2e::Key::Enter);
    expect(s.wait_for_text(13, 17, "100.000 degrees celcius", 5s), "the result", s);
    settle(s);
    const std::size_t converted = s.raw().size();
    wait_for(s, temperature_menu, "the temperature menu after the result");
    settle(s);
    const std::size_t returned = s.raw().size();

    const std::string& log = s.raw();
    const std::string paint = log.substr(0, painted);
    auto part = [&](std::size_t from, std::size_t to) {
        return std::string_view(log).substr(from, to - from);
    };
    add_bytes_row(table, "2. bytes: first paint of the main menu", paint,
                  smallest_change(log, 0, painted), cursor_shape_bytes(paint));
    add_bytes_row(table, "2. bytes: main menu repaint after an invalid choice",
                  part(noticed, repainted), smallest_change(log, noticed, repainted));
    add_bytes_row(table, "2. bytes: conversion screen back to its menu", part(converted, returned),
                  smallest_change(log, converted, returned));
    if (!start.dialog_first_paint.empty()) {
        const std::string& d = start.dialog_first_paint;
        add_bytes_row(table, "2. bytes: dialog's first paint", d, smallest_change(d, 0, d.size()),
                      0, false);
    }
    if (cursor_shape_bytes(paint) > 0)
        table.note("The smallest first paint counts the cursor-shape sequence unitmenu sends (" +
                   std::to_string(cursor_shape_bytes(paint)) +
                   " B) besides the cells; dialog's counts the cells only.");
}

// ----- 3. Key to echo -------------------------------------------------------------------

// A key to the echo floor after each key to unitmenu, so that a busy moment of the machine
// shows in both.
class EchoFloor {
  public:
    explicit EchoFloor(const std::string& program) : session_(options(program)) {}
    void key() { micros.push_back(us(answer_time(session_, "7"))); }
    std::vector<double> micros;

  private:
    static Options options(const std::string& program)
    {
        Options o;
        o.program = program;
        return o;
    }
    Session session_;
};

struct Latencies {
    std::vector<double> micros;
    std::vector<double> floor_micros;
    std::vector<double> result_holds_ms; // the hold after each number entered, as a by-product
};

void add_latency_row(Table& table, const std::string& what, const Latencies& l)
{
    const double p99 = percentile(l.micros, 0.99);
    auto slow = [](const std::vector<double>& v) {
        return std::to_string(
            std::count_if(v.begin(), v.end(), [](double u) { return u >= 1000; }));
    };
    table.add({what + " (" + std::to_string(l.micros.size()) + " keys)",
               "median " + fixed(median(l.micros), 0) + " µs, p99 " + fixed(p99, 0) + " µs",
               "pty echo floor: median " + fixed(median(l.floor_micros), 0) + " µs, p99 " +
                   fixed(percentile(l.floor_micros, 0.99), 0) + " µs",
               slow(l.micros) + " keys ≥ 1 ms (floor " + slow(l.floor_micros) + ")", "p99 < 1 ms",
               verdict(p99 < 1000, fixed(p99 - 1000, 0) + " µs")});
}

Latencies menu_latencies(const Settings& settings, EchoFloor floor)
{
    Session s;
    wait_for(s, main_menu, "the main menu");
    Latencies result;
    for (int i = 0; i < settings.menu_keys; ++i) {
        const bool into = i % 2 == 0;
        result.micros.push_back(us(answer_time(s, into ? "1" : "3")));
        wait_for(s, into ? temperature_menu : main_menu, "the next menu");
        floor.key();
    }
    result.floor_micros = floor.micros;
    return result;
}

// The next cursor position after one character, the PC's way: past column 80, the next row.
Position advanced(Position p)
{
    return p.col == 80 ? Position{1, p.row + 1} : Position{p.col + 1, p.row};
}

Latencies entry_latencies(const Settings& settings, EchoFloor floor)
{
    Session s;
    wait_for(s, main_menu, "the main menu");
    s.send("1");
    wait_for(s, temperature_menu, "the temperature menu");
    Latencies result;
    // The entry takes 79 characters; stay short of that so that no key is refused.
    const int per_entry = 78;
    int typed = 0;
    while (typed < settings.entry_keys) {
        s.send("1");
        expect(s.wait_for_text(12, 17, celsius_prompt, 5s), "the Celsius prompt", s);
        expect(s.wait_until(
                   [&] {
                       return s.cursor() == Position{58, 12};
                   },
                   5s),
               "the cursor after the prompt", s);
        const int n = std::min(per_entry, settings.entry_keys - typed);
        for (int k = 0; k < n; ++k, ++typed) {
            const Position next = advanced(s.cursor());
            const std::string digit(1, static_cast<char>('0' + (typed % 10)));
            result.micros.push_back(us(answer_time(s, digit)));
            if (verbose && result.micros.back() >= 1000)
                std::cerr << "slow echo: key " << k << " of entry " << typed / per_entry << ", "
                          << fixed(result.micros.back(), 0) << " µs, cursor was " << next.col - 1
                          << "," << next.row << "\n";
            expect(s.wait_until([&] { return s.cursor() == next; }, 5s), "the echo", s);
            floor.key();
        }
        s.press(e2e::Key::Enter);
        expect(s.wait_until([&] { return shows_text_anywhere(s, "degrees farenheit"); }, 5s),
               "the result", s);
        const std::size_t result_chunk = s.chunks().size() - 1;
        wait_for(s, temperature_menu, "the temperature menu after the result");
        result.result_holds_ms.push_back(ms(longest_pause(s, result_chunk)));
    }
    result.floor_micros = floor.micros;
    return result;
}

// ----- 4. Idle, 6. memory -----------------------------------------------------------------

struct Window {
    bench::Usage used;
    std::size_t bytes;
};

// Watches the program for a while without a key: what it spent, and what it wrote.
Window idle_window(Session& s, Duration length)
{
    const bench::Usage before = bench::usage_of(s.pid());
    const std::size_t bytes_before = s.raw().size();
    const auto until = Clock::now() + length;
    while (Clock::now() < until)
        s.pump(until - Clock::now());
    const bench::Usage after = bench::usage_of(s.pid());
    return {{after.ticks - before.ticks, after.switches - before.switches, after.threads},
            s.raw().size() - bytes_before};
}

void add_idle_row(Table& table, const std::string& what, const Window& w, Duration length)
{
    const std::string secs = fixed(std::chrono::duration<double>(length).count(), 0) + " s";
    table.add(
        {"4. idle " + secs + " " + what,
         std::to_string(w.used.ticks) + " ticks, " + std::to_string(w.used.switches) + " switches",
         std::to_string(w.bytes) + " B written, " + std::to_string(w.used.threads) + " thread(s)",
         std::to_string(w.used.ticks + w.used.switches) + " ticks + switches",
         "0 ticks, 0 wake-ups",
         verdict(w.used.ticks == 0 && w.used.switches == 0,
                 std::to_string(w.used.ticks) + " ticks, " + std::to_string(w.used.switches) +
                     " wake-ups")});
}

// The ALSA set-up that sends "default" to a WAV file: the program's tones as samples.
std::string alsa_file_config(const std::string& dir)
{
    const std::string path = dir + "/asound.conf";
    std::ofstream(path) << "pcm.!default {\n    type file\n    slave.pcm \"discard\"\n"
                        << "    file \"" << dir << "/alert.wav\"\n    format \"wav\"\n}\n"
                        << "pcm.discard {\n    type null\n}\n";
    return path;
}

void measure_idle_and_memory(const Settings& settings, const std::string& dir, Table& table)
{
    Options options;
    options.env = {{"ALSA_CONFIG_PATH", alsa_file_config(dir)}};
    Session s(options);
    wait_for(s, main_menu, "the main menu");
    settle(s);
    const long long rss_start = bench::peak_rss_kib(s.pid());
    add_idle_row(table, "in the main menu", idle_window(s, settings.idle), settings.idle);

    s.send("x");
    expect(s.wait_until([&] { return shows_notice(s); }, 5s), "the invalid-choice notice", s);
    wait_for(s, main_menu, "the main menu after the notice");
    settle(s);
    const long long rss_alert = bench::peak_rss_kib(s.pid());
    add_idle_row(table, "after an alert", idle_window(s, settings.idle), settings.idle);

    table.add({"6. peak RSS (VmHWM) before / after the first alert",
               std::to_string(rss_start) + " KiB / " + std::to_string(rss_alert) + " KiB", "",
               signed_fixed(static_cast<double>(rss_alert - rss_start), 0) + " KiB by the alert",
               "(to watch)", ""});
}

// ----- 5. Timing truth ------------------------------------------------------------------

void add_timing_row(Table& table, const std::string& what, const std::vector<double>& measured,
                    double nominal)
{
    std::vector<double> off;
    for (double m : measured)
        off.push_back(m - nominal);
    const double worst = *std::max_element(
        off.begin(), off.end(), [](double a, double b) { return std::abs(a) < std::abs(b); });
    const double typical = median(off);
    table.add(
        {"5. " + what + " (" + std::to_string(measured.size()) + "×)",
         "median " + fixed(median(measured), 2) + " ms", "nominal " + fixed(nominal, 0) + " ms",
         signed_fixed(typical, 2) + " ms (worst " + signed_fixed(worst, 2) + ")", "within 2 ms",
         verdict(std::abs(typical) <= 2, fixed(std::abs(typical) - 2, 2) + " ms")});
}

std::vector<double> alert_cycles(const Settings& settings, const std::string& wav_config)
{
    Options options;
    options.env = {{"ALSA_CONFIG_PATH", wav_config}};
    Session s(options);
    wait_for(s, main_menu, "the main menu");
    std::vector<double> cycles;
    for (int i = 0; i < settings.alert_cycles; ++i) {
        settle(s);
        const std::size_t from = s.chunks().size();
        s.send("x");
        expect(s.wait_until([&] { return shows_notice(s); }, 5s), "the invalid-choice notice", s);
        wait_for(s, main_menu, "the main menu after the notice");
        cycles.push_back(ms(longest_pause(s, from)));
    }
    // The sound device lingers a second after the last tone: let it close and finish the file.
    settle(s);
    s.send("4");
    s.wait_exit(5s);
    return cycles;
}

void add_tone_rows(Table& table, const std::string& wav_path, int alerts)
{
    const auto wav = bench::read_wav(wav_path);
    if (!wav || wav->samples.empty()) {
        table.note("Tone lengths: no WAV came through ALSA's file plugin (ALSA_CONFIG_PATH was "
                   "set), so unitmenu does not sound its alerts through ALSA here; left out.");
        return;
    }
    const int fade = wav->rate * 4 / 1000;
    const auto tones = bench::tones_in(wav->samples, wav->rate, fade);
    const double nominal = 0.2 * wav->rate;
    for (int hertz : {2500, 1500}) {
        std::vector<double> lengths;
        for (const auto& t : tones)
            if (std::abs(t.hertz - hertz) < hertz * 0.05) lengths.push_back(t.length);
        if (lengths.empty()) {
            table.note("Tone lengths: no " + std::to_string(hertz) + " Hz tone found in the WAV.");
            continue;
        }
        const double worst =
            *std::max_element(lengths.begin(), lengths.end(), [&](double a, double b) {
                return std::abs(a - nominal) < std::abs(b - nominal);
            });
        const double off_ms = (median(lengths) - nominal) * 1000.0 / wav->rate;
        table.add({"5. tone " + std::to_string(hertz) + " Hz in the WAV (" +
                       std::to_string(lengths.size()) + " of " + std::to_string(alerts) +
                       " alerts)",
                   "median " + fixed(median(lengths), 1) + " samples",
                   "nominal " + fixed(nominal, 0) + " (200 ms)",
                   signed_fixed(median(lengths) - nominal, 1) + " samples (worst " +
                       signed_fixed(worst - nominal, 1) + ")",
                   "within 2 ms (" + std::to_string(wav->rate / 500) + " samples)",
                   verdict(std::abs(off_ms) <= 2, fixed(std::abs(off_ms) - 2, 2) + " ms")});
    }
}

// ----- 6. Instructions ------------------------------------------------------------------

// A scripted session: three conversions and three invalid keys, each key once the previous
// answer is complete, so that every run does the same work.
std::optional<long long> callgrind_instructions(const std::string& dir, int run)
{
    const std::string valgrind = binary_path("valgrind");
    if (valgrind.empty()) return std::nullopt;
    const std::string out = dir + "/callgrind." + std::to_string(run) + ".out";
    Options options;
    options.program = valgrind;
    options.args = {"--tool=callgrind", "--callgrind-out-file=" + out,
                    "--log-file=" + dir + "/valgrind.log", UNITMENU_BINARY};
    Session s(options);
    const Page distance_menu{8, 25, "****** DISTANCE CONVERSION ******", 16, 25, {51, 16}};
    auto convert = [&](const char* value, const Page& menu) {
        s.send(value);
        s.press(e2e::Key::Enter);
        wait_for(s, menu, "the menu after a conversion", 10s);
    };
    auto invalid = [&](const char* key, const Page& menu) {
        s.send(key);
        expect(s.wait_until([&] { return shows_notice(s); }, 10s), "the notice", s);
        wait_for(s, menu, "the menu after the notice", 10s);
    };
    auto choose = [&](const char* key, const Page& next) {
        s.send(key);
        wait_for(s, next, "the next menu", 10s);
    };
    wait_for(s, main_menu, "the main menu under valgrind", 30s);
    invalid("x", main_menu);
    choose("1", temperature_menu);
    s.send("1");
    expect(s.wait_for_text(12, 17, celsius_prompt, 10s), "the Celsius prompt", s);
    convert("100", temperature_menu);
    s.send("2");
    expect(s.wait_for_text(12, 17, "PLEASE ENTER A VALUE IN DEGREES FARENHEIT: ", 10s),
           "the Fahrenheit prompt", s);
    s.send("e"); // refused in the entry, with the alert
    s.wait_quiet(800ms, 5s);
    convert("212", temperature_menu);
    invalid("5", temperature_menu);
    choose("3", main_menu);
    choose("3", distance_menu);
    s.send("1");
    expect(s.wait_for_text(12, 17, "PLEASE ENTER DISTANCE IN KILOMETERS: ", 10s), "the prompt", s);
    convert("1000", distance_menu);
    choose("3", main_menu);
    s.send("4");
    if (s.wait_exit(30s) != 0) return std::nullopt;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("summary: ", 0) == 0) return std::stoll(line.substr(9));
        if (line.rfind("totals: ", 0) == 0) return std::stoll(line.substr(8));
    }
    return std::nullopt;
}

void measure_instructions(const std::string& dir, Table& table)
{
    const auto first = callgrind_instructions(dir, 1);
    const auto second = callgrind_instructions(dir, 2);
    if (!first || !second) {
        table.note("Instructions: valgrind is missing or the session under it failed; left out.");
        return;
    }
    const double spread =
        100.0 * std::abs(static_cast<double>(*first - *second)) / static_cast<double>(*first);
    table.add({"6. instructions of a scripted session (callgrind Ir)", std::to_string(*first),
               "second run " + std::to_string(*second), fixed(spread, 3) + " % apart",
               "(to watch from change to change)", ""});
}

// ----- The speaker's own figures ---------------------------------------------------------

std::string trimmed(std::string s)
{
    s.erase(0, s.find_first_not_of(" \t"));
    s.erase(s.find_last_not_of(" \t\r\n") + 1);
    return s;
}

// The output of a command and its exit status.
std::pair<std::string, int> output_of(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {out, -1};
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    const int status = ::pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// speaker_bench prints "what: figure" lines, a line ending in ':' heading the indented ones
// under it. On a machine without sound it is run on ALSA's file plugin, as unitmenu is here.
void add_speaker_figures(Table& table, const std::string& wav_config)
{
#ifdef SPEAKER_BENCH
    auto [out, status] = output_of(SPEAKER_BENCH);
    std::string device = "the machine's sound device";
    if (status != 0) {
        std::tie(out, status) =
            output_of("ALSA_CONFIG_PATH=" + wav_config + " " + std::string(SPEAKER_BENCH));
        device = "ALSA's file plugin (no sound device here)";
    }
    if (status != 0) {
        table.note("speaker_bench failed: " + trimmed(out));
        return;
    }
    std::istringstream lines(out);
    std::string line, heading;
    while (std::getline(lines, line)) {
        const bool indented = line.rfind("  ", 0) == 0;
        line = trimmed(line);
        if (line.empty()) continue;
        if (line.back() == ':') {
            heading = line.substr(0, line.size() - 1);
            continue;
        }
        const auto colon = line.find(": ");
        std::string what = colon == std::string::npos ? line : line.substr(0, colon);
        const std::string figure =
            colon == std::string::npos ? "" : trimmed(line.substr(colon + 2));
        if (indented && !heading.empty()) what = heading + ": " + what;
        table.add({"speaker: " + what, figure, "speaker_bench on " + device, "", "", ""});
    }
#else
    (void)table;
    (void)wav_config;
#endif
}

} // namespace

int main(int argc, char** argv)
{
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--quick") {
            settings = {5, 100, 100, 2s, 3};
        } else if (std::string(argv[i]) == "--verbose") {
            verbose = true;
        } else {
            std::cerr << "usage: unitmenu_bench [--quick] [--verbose]\n";
            return 2;
        }
    }
    char dir_template[] = "/tmp/unitmenu-bench-XXXXXX";
    if (!::mkdtemp(dir_template)) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::string dir = dir_template;
    const auto began = Clock::now();
    Table table;

    const StartFigures start = measure_start(settings, dir, table);
    measure_bytes(start, table);
    const std::string echo = build_echo_floor(dir);
    add_latency_row(table, "3. key to echo in a menu, '1' and '3' in turn",
                    menu_latencies(settings, EchoFloor(echo)));
    const Latencies entry = entry_latencies(settings, EchoFloor(echo));
    add_latency_row(table, "3. key to echo in the number entry", entry);
    measure_idle_and_memory(settings, dir, table);

    const std::string wav_config = alsa_file_config(dir);
    std::filesystem::remove(dir + "/alert.wav");
    add_timing_row(table, "result hold", entry.result_holds_ms, 2000);
    add_timing_row(table, "invalid-choice cycle (alert + pause)",
                   alert_cycles(settings, wav_config), 700);
    add_tone_rows(table, dir + "/alert.wav", settings.alert_cycles);
    measure_instructions(dir, table);
    add_speaker_figures(table, wav_config);

    table.note("Ran in " + fixed(std::chrono::duration<double>(Clock::now() - began).count(), 0) +
               " s on " + std::to_string(std::thread::hardware_concurrency()) + " CPUs.");
    table.print(std::cout);
    std::filesystem::remove_all(dir);
    return 0;
}
