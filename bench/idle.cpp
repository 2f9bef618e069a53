// 4. Idle: what the program spends and writes while no key comes, before and after an alert;
// 6. its peak memory before and after the first alert, and its memory at the main menu beside
// dialog's.
#include <functional>
#include <vector>

#include "measurements.h"
#include "proc.h"
#include "steps.h"

namespace bench {

namespace {

using e2e::Clock;
using e2e::Duration;
using e2e::Options;
using e2e::Session;
using pages::main_menu;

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

// The resident memory once the menu is shown and the program has settled: for unitmenu, once its
// speaker has had the time to try the device.
long long rss_at_menu(const Options& options, const std::function<bool(const Session&)>& shown)
{
    Session s(options);
    expect(s.wait_until([&] { return shown(s); }, 5s), "the main menu", s);
    settle(s);
    for (const auto until = Clock::now() + 500ms; Clock::now() < until;)
        s.pump(until - Clock::now());
    return bench::rss_kib(s.pid());
}

// unitmenu with this machine's own sound set-up, as its user has it, beside dialog showing the
// same menu; the median of runs taken in turn.
void add_menu_rss_row(Table& table)
{
    constexpr int runs = 7;
    const std::string dialog = binary_path("dialog");
    if (dialog.empty()) {
        table.note("dialog is not installed: the menu's RSS has no peer to stand beside.");
        return;
    }
    Options peer;
    peer.program = dialog;
    peer.args = peer_menu_args("Main Menu");
    std::vector<double> own, theirs;
    for (int run = 0; run < runs; ++run) {
        own.push_back(static_cast<double>(
            rss_at_menu({}, [](const Session& s) { return shows(s, main_menu); })));
        theirs.push_back(static_cast<double>(rss_at_menu(peer, shows_peer_menu)));
    }
    const double ratio = median(own) / median(theirs);
    table.add({"6. RSS (VmRSS) at the main menu: unitmenu / dialog (median of " +
                   std::to_string(runs) + ")",
               fixed(median(own), 0) + " KiB", "dialog " + fixed(median(theirs), 0) + " KiB",
               fixed(ratio, 2) + "×", "< 1×", verdict(ratio < 1, percent_over(ratio, 1))});
}

} // namespace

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
    add_menu_rss_row(table);
}

} // namespace bench
