// 7. Pastes: 100 MB of menu keys taken whole with the memory bounded, and Ctrl+C typed behind a
// paste of 16 MiB of refused keys.
#include <csignal>
#include <string>
#include <string_view>

#include "measurements.h"
#include "proc.h"
#include "steps.h"
#include "terminal_checks.h"

namespace bench {

namespace {

using e2e::Clock;
using e2e::Duration;
using e2e::Options;
using e2e::Session;

// Bytes the program's own thread has read: the keys, its timer's and its signals'.
long long read_by(pid_t pid)
{
    return e2e::proc_number(pid, "task/" + std::to_string(pid) + "/io", "rchar:");
}

constexpr std::size_t large_paste_pairs = 50'000'000; // 100 MB
constexpr long long memory_target_kib = 32 * 1024;

// Menu keys that cost no pause (the temperature menu and back) after one that is not on the
// menu, ending in the temperature menu: every key taken, in order, shows there.
void measure_large_paste(const std::string& dir, Table& table)
{
    Options options;
    options.env = {{"ALSA_CONFIG_PATH", alsa_file_config(dir)}};
    Session s(options);
    wait_for(s, pages::main_menu, "the main menu");
    const long long read_before = read_by(s.pid());
    std::string piece;
    for (std::size_t i = 0; i < 32'768; ++i)
        piece += "13";
    const auto began = Clock::now();
    std::size_t taken = e2e::paste(s, "0");
    for (std::size_t pairs = 0; pairs < large_paste_pairs && taken == 1 + 2 * pairs;) {
        const std::size_t now = std::min(large_paste_pairs - pairs, piece.size() / 2);
        taken += e2e::paste(s, std::string_view(piece).substr(0, 2 * now));
        pairs += now;
    }
    taken += e2e::paste(s, "1");
    const std::size_t pasted = 2 + 2 * large_paste_pairs;
    const bool all_read = s.wait_until(
        [&] { return read_by(s.pid()) - read_before >= static_cast<long long>(pasted); }, 5min);
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    const bool all_taken = taken == pasted && all_read &&
                           s.wait_until([&] { return shows(s, pages::temperature_menu); }, 1min);
    const long long peak = peak_rss_kib(s.pid());
    table.add(
        {"7. a paste of 100 MB of menu keys",
         fixed(static_cast<double>(pasted) / seconds / 1e6, 2) + " M keys a second",
         all_taken ? "every key taken, in order" : "keys lost",
         std::to_string(peak) + " KiB peak RSS (VmHWM)",
         "all taken, peak under " + std::to_string(memory_target_kib) + " KiB",
         verdict(all_taken && peak < memory_target_kib,
                 all_taken ? std::to_string(peak - memory_target_kib) + " KiB" : "keys lost")});
}

constexpr std::size_t refused_paste = std::size_t{16} << 20;
constexpr double end_target_ms = 100;

// Each refused key costs its notice and alert: worked through, the paste would last for days.
void measure_ctrl_c_behind_a_paste(const std::string& dir, Table& table)
{
    Options options;
    options.env = {{"ALSA_CONFIG_PATH", alsa_file_config(dir)}};
    Session s(options);
    wait_for(s, pages::main_menu, "the main menu");
    const bool pasted = e2e::paste(s, std::string(refused_paste, 'x')) == refused_paste;
    const auto typed = Clock::now();
    s.send("\x03");
    const auto status = s.wait_exit(1min);
    const double took = ms(Clock::now() - typed);
    const bool ended = pasted && status == 128 + SIGINT;
    table.add({"7. Ctrl+C after a paste of 16 MiB of refused keys",
               ended ? fixed(took, 1) + " ms to the end, status 130" : "did not end", "",
               fixed(took, 1) + " ms", "under " + fixed(end_target_ms, 0) + " ms",
               verdict(ended && took < end_target_ms,
                       ended ? fixed(took - end_target_ms, 1) + " ms" : "did not end")});
}

} // namespace

void measure_pastes(const std::string& dir, Table& table)
{
    measure_large_paste(dir, table);
    measure_ctrl_c_behind_a_paste(dir, table);
}

} // namespace bench
