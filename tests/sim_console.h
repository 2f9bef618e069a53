// A simulated console for running the whole program in a test: a scripted keyboard, a virtual
// clock, recorded tones, and snapshots of the screen at every key read and every delay.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "console/device.h"

namespace sim {

// One tone from its sound() to the next sound() or nosound(), in virtual milliseconds.
struct Tone {
    int hertz;
    long ms;
    bool operator==(const Tone&) const = default;
};
using Tones = std::vector<Tone>;
std::ostream& operator<<(std::ostream& out, const Tone& tone);

// The program asked for a key after the script ran out; thrown so that a test never hangs.
struct KeysExhausted : std::runtime_error {
    KeysExhausted() : std::runtime_error("the key script ran out") {}
};

// Carries exit()'s status out of the program to run_program().
struct ProgramExit {
    int status;
};

// A key read by the program: its code, the virtual time it was read, and the screen as it
// stood when the program asked for it.
struct KeyRead {
    int code;
    long at;
    console::Screen screen;
};

// A delay: when it began, how long, and the screen that stood throughout it.
struct Delay {
    long at;
    int ms;
    console::Screen screen;
};

class SimConsole : public console::Device {
  public:
    // Keys typed ahead before the program starts: each byte is one key code.
    explicit SimConsole(std::string_view keys = {});
    // Key codes, for those that are not characters (0 and a scan code, say).
    SimConsole(std::initializer_list<int> codes);

    // More keys, typed at a virtual time; a read before then waits for them.
    void type_at(long at, std::string_view keys);
    void type_at(long at, std::initializer_list<int> codes);

    void screen_changed() override { ++shows_; }
    int next_key() override;
    void sound(int hertz) override;
    void nosound() override;
    void delay(int milliseconds) override;
    [[noreturn]] void exit(int status) override;

    long now() const { return now_; }
    // The finished tones, in order; a tone still sounding is not among them.
    const Tones& tones() const { return tones_; }
    bool sounding() const { return current_.has_value(); }
    const std::vector<Delay>& delays() const { return delays_; }
    std::vector<int> delay_lengths() const;
    // The screen during the nth delay of that length (counted from 0); throws if there is none.
    const console::Screen& screen_at_delay(int ms, std::size_t nth = 0) const;
    const std::vector<KeyRead>& keys_read() const { return keys_read_; }
    std::size_t keys_left() const { return script_.size() - next_; }
    long shows() const { return shows_; }

    // Set by run_program().
    std::optional<int> exit_status() const { return exit_status_; }
    bool keys_ran_out() const { return keys_ran_out_; }

  private:
    friend void run_program(SimConsole& con);

    struct Key {
        int code;
        long at;
    };
    void close_tone();

    std::vector<Key> script_;
    std::size_t next_ = 0;
    long now_ = 0;
    long shows_ = 0;
    struct Sounding {
        int hertz;
        long since;
    };
    std::optional<Sounding> current_;
    Tones tones_;
    std::vector<Delay> delays_;
    std::vector<KeyRead> keys_read_;
    std::optional<int> exit_status_;
    bool keys_ran_out_ = false;
};

// Runs the program on the console until it exits or the keys run out; the console keeps the
// exit status and the final screen.
void run_program(SimConsole& con);

} // namespace sim
