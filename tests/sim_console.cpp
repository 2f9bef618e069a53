#include "sim_console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "menus/menus.h"

namespace sim {

std::ostream& operator<<(std::ostream& out, const Tone& tone)
{
    return out << "{" << tone.hertz << " Hz, " << tone.ms << " ms}";
}

SimConsole::SimConsole(std::string_view keys)
{
    type_at(0, keys);
}

SimConsole::SimConsole(std::initializer_list<int> codes)
{
    type_at(0, codes);
}

void SimConsole::type_at(long at, std::string_view keys)
{
    for (char c : keys)
        script_.push_back({static_cast<unsigned char>(c), at});
    // The keyboard delivers keys in the order they were typed, whenever they were scripted.
    std::stable_sort(script_.begin() + static_cast<std::ptrdiff_t>(next_), script_.end(),
                     [](const Key& a, const Key& b) { return a.at < b.at; });
}

void SimConsole::type_at(long at, std::initializer_list<int> codes)
{
    std::string keys;
    for (int code : codes)
        keys += static_cast<char>(code);
    type_at(at, keys);
}

int SimConsole::next_key()
{
    if (next_ == script_.size()) throw KeysExhausted();
    const Key key = script_[next_++];
    // Waiting for a key that has not been typed yet takes virtual time.
    now_ = std::max(now_, key.at);
    keys_read_.push_back({key.code, now_, screen()});
    return key.code;
}

void SimConsole::sound(int hertz)
{
    close_tone();
    current_ = Sounding{hertz, now_};
}

void SimConsole::nosound()
{
    close_tone();
}

void SimConsole::close_tone()
{
    if (!current_) return;
    tones_.push_back({current_->hertz, now_ - current_->since});
    current_.reset();
}

void SimConsole::delay(int milliseconds)
{
    delays_.push_back({now_, milliseconds, screen()});
    now_ += milliseconds;
}

void SimConsole::exit(int status)
{
    throw ProgramExit{status};
}

std::vector<int> SimConsole::delay_lengths() const
{
    std::vector<int> lengths;
    for (const auto& d : delays_)
        lengths.push_back(d.ms);
    return lengths;
}

const console::Screen& SimConsole::screen_at_delay(int ms, std::size_t nth) const
{
    for (const auto& d : delays_) {
        if (d.ms == ms && nth-- == 0) return d.screen;
    }
    throw std::out_of_range("no such delay of " + std::to_string(ms) + " ms");
}

void run_program(SimConsole& con)
{
    // Detaches however the program stops, so that no later test writes to a dead console.
    struct Attached {
        explicit Attached(SimConsole& con) { console::attach(con); }
        ~Attached() { console::detach(); }
    } attached(con);
    try {
        unitmenu::mainmenu();
    } catch (const ProgramExit& e) {
        con.exit_status_ = e.status;
    } catch (const KeysExhausted&) {
        con.keys_ran_out_ = true;
    }
}

} // namespace sim

// The tests' program has no platform of its own: it runs only on a console attached to it.
console::Device& console::platform_device()
{
    std::fputs("the program ran with no simulated console attached\n", stderr);
    std::abort();
}
