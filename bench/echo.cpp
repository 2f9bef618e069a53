// 3. Key to echo: the time from a key to the first byte of its answer, in a menu and in the
// number entry, beside a raw-mode program that echoes every byte at once.
#include <iostream>

#include "measurements.h"
#include "steps.h"

namespace bench {

namespace {

using e2e::Options;
using e2e::Position;
using e2e::Session;
using pages::main_menu;
using pages::temperature_menu;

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
        wait_for(s, pages::celsius_entry, "the Celsius prompt with the cursor after it");
        const int n = std::min(per_entry, settings.entry_keys - typed);
        for (int k = 0; k < n; ++k, ++typed) {
            const Position next = advanced(s.cursor());
            const std::string digit(1, static_cast<char>('0' + (typed % 10)));
            result.micros.push_back(us(answer_time(s, digit)));
            if (settings.verbose && result.micros.back() >= 1000)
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

} // namespace

std::vector<double> measure_key_to_echo(const Settings& settings, const std::string& dir,
                                        Table& table)
{
    const std::string echo = build_echo_floor(dir);
    add_latency_row(table, "3. key to echo in a menu, '1' and '3' in turn",
                    menu_latencies(settings, EchoFloor(echo)));
    const Latencies entry = entry_latencies(settings, EchoFloor(echo));
    add_latency_row(table, "3. key to echo in the number entry", entry);
    return entry.result_holds_ms;
}

} // namespace bench
