// A program running in a pseudo-terminal whose output is shown by a terminal emulator
// (emulator.h), read back cell by cell: what a user would see on a real terminal, for
// end-to-end tests, the benchmark and screenshots. The program gets the terminal as stdin,
// stdout and stderr and no other descriptor of ours; the signals as a fresh program has them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>
#include <utility>
#include <vector>

#include "emulator.h"

namespace e2e {

using Clock = std::chrono::steady_clock;
using Duration = Clock::duration;

struct Options {
    int cols = 80;
    int rows = 25;
    std::string program;                 // empty: the unitmenu binary of this build
    std::vector<std::string> args;       // after argv[0], which is the program's path
    std::string term = "xterm-256color"; // empty: TERM is not set
    std::string locale = "C.UTF-8";      // LANG and LC_ALL; empty: neither is set
    // Further variables, set last so they override the above. Apart from these, the child's
    // environment holds only PATH and HOME from ours, so the user's settings cannot leak in.
    std::vector<std::pair<std::string, std::string>> env;
    // Give the emulator a separate alternate screen. Off by default, so that what the program
    // drew last stays readable after it has switched back at the end.
    bool altscreen = false;
    // Start the program in a session of its own with the terminal as its controlling terminal,
    // as a shell does; false: a session without one (as `setsid` gives), the terminal only its
    // stdin, stdout and stderr.
    bool controlling_terminal = true;
};

// One read from the terminal, stamped when it arrived.
struct Chunk {
    Clock::time_point at;
    std::string bytes;
};

class Session {
  public:
    // Throws std::runtime_error when the program cannot be started (exec fails, say).
    explicit Session(Options options = {});
    // Kills and reaps the child if it is still there, so that a failed test leaves nothing
    // running.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // --- Output from the program -----------------------------------------------------------
    // Waits up to `timeout` for output, then feeds what has arrived to the emulator and the
    // byte log: all of it, or a bounded amount when the program writes without pause, so that
    // it always returns. Returns the number of bytes read (0 on timeout or once the terminal
    // has hung up).
    std::size_t pump(Duration timeout);
    // Pumps until `done()` holds or `timeout` has passed; true if it held.
    bool wait_until(const std::function<bool()>& done, Duration timeout);
    bool wait_for_text(int row, int col, std::string_view text, Duration timeout);
    // Waits until `bytes` appear in the output received after offset `from` of raw().
    bool wait_for_output(std::string_view bytes, Duration timeout, std::size_t from = 0);
    // Waits until no output has come for `quiet`; false if output still flowed at `timeout`.
    bool wait_quiet(Duration quiet, Duration timeout);
    // True once the program's side of the terminal is closed (all its copies of it gone).
    bool hung_up() const { return hung_up_; }

    // --- Input and control -----------------------------------------------------------------
    // Writes all of `bytes`, reading the program's output meanwhile. Gives up on the rest once
    // the program has ended; throws std::runtime_error when it takes none for a minute.
    void send(std::string_view bytes);
    // What the terminal sends for a key, in the modes the program has set (application cursor
    // keys, say): press(Key::Up) sends ESC [ A or ESC O A, type(U'n', alt) sends ESC n.
    void press(Key key, unsigned modifiers = no_modifier);
    void type(char32_t character, unsigned modifiers = no_modifier);
    // Sets the terminal's size; the kernel sends SIGWINCH to the program.
    void resize(int cols, int rows);
    void signal(int signal_number);
    // Waits for the program to end, pumping its output meanwhile, and reaps it. Gives the
    // status as a shell shows it: the exit code, or 128 + the signal that ended it; nothing if
    // it is still running at `timeout`. Once reaped, later calls give the same status.
    std::optional<int> wait_exit(Duration timeout);
    // Closes our side of the terminal: the program sees a hang-up.
    void close_master();

    pid_t pid() const { return pid_; }
    int master_fd() const { return master_; }

    // --- The screen ------------------------------------------------------------------------
    // As the emulator shows it (emulator.h); the pen, after the program has ended, is what it
    // left the user's shell with. Cells, text and the cursor are in the rows of the program's
    // page, as the terminal shows it: from page_top() to page_bottom(), 2 to 25 on 24 rows.
    const Emulator& screen() const { return emulator_; }
    int cols() const { return emulator_.cols(); }
    int rows() const { return emulator_.rows(); }
    int page_top() const { return emulator_.page_top(); }
    int page_bottom() const { return emulator_.page_bottom(); }
    Cell cell(int col, int row) const { return emulator_.page_cell(col, row); }
    std::string text(int row, int col = 1, int len = -1) const
    {
        return emulator_.page_text(row, col, len);
    }
    std::string dump() const { return emulator_.dump(); }
    Position cursor() const { return emulator_.page_cursor(); }
    Cell pen() const { return emulator_.pen(); }
    bool cursor_visible() const { return emulator_.cursor_visible(); }
    bool altscreen_active() const { return emulator_.altscreen_active(); }
    int bells() const { return emulator_.bells(); }

    // --- Bytes and times -------------------------------------------------------------------
    const std::string& raw() const { return raw_; }
    const std::vector<Chunk>& chunks() const { return chunks_; }
    Clock::time_point started() const { return started_; }

    // --- Terminal modes --------------------------------------------------------------------
    // The terminal's modes now, and as they were before the program started.
    termios modes() const;
    const termios& modes_at_start() const { return modes_at_start_; }

  private:
    void feed(const char* bytes, std::size_t length);
    void write_all(std::string_view bytes);
    void send_answers();
    void reap_if_exited(bool block);

    Emulator emulator_;
    int master_ = -1;
    pid_t pid_ = -1;
    std::optional<int> status_;
    bool hung_up_ = false;
    std::string raw_;
    std::vector<Chunk> chunks_;
    Clock::time_point started_;
    termios modes_at_start_{};
};

// Two termios are the same terminal modes (flags, control characters and speeds).
bool same_modes(const termios& a, const termios& b);
// The flags of a termios in words, to show how two differ.
std::string describe(const termios& modes);

// The program run with pipes for stdin, stdout and stderr and no controlling terminal. SIGPIPE
// is ignored while the input is written (the program may end without reading it), then put
// back as it was. Throws std::runtime_error when the program cannot be started.
struct PipeRun {
    std::optional<int> status; // as Session::wait_exit gives it; nothing if it was killed
    std::string out, err;      // after timing out
};
PipeRun run_without_terminal(const Options& options, std::string_view input, Duration timeout);

} // namespace e2e
