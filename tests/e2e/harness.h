// A program running in a pseudo-terminal whose output is shown by a terminal emulator, read
// back cell by cell: what a user would see on a real terminal, for end-to-end tests, the
// benchmark and screenshots.
//
// Positions count from 1. `cell` and `cursor` take and give the column first, as the program's
// gotoxy does; `text` takes the row first, as one reads a screen line by line.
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

struct VTerm;
struct VTermScreen;

namespace e2e {

using Clock = std::chrono::steady_clock;
using Duration = Clock::duration;

// Keys that send escape sequences, and the modifiers held with a key.
enum class Key {
    Enter,
    Tab,
    Backspace,
    Escape,
    Up,
    Down,
    Left,
    Right,
    Insert,
    Delete,
    Home,
    End,
    PageUp,
    PageDown,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12
};
enum Modifier : unsigned { no_modifier = 0, shift = 1, alt = 2, ctrl = 4 };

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
};

// A colour as the terminal was told it: the default, an index into its palette (ANSI order:
// 1 red, 4 blue, 11 bright yellow, 15 bright white), or direct RGB.
struct Colour {
    enum class Kind { Default, Indexed, Rgb };
    Kind kind = Kind::Default;
    int index = -1;                            // 0-255 when Indexed
    std::uint8_t red = 0, green = 0, blue = 0; // when Rgb

    static Colour indexed(int index) { return {Kind::Indexed, index, 0, 0, 0}; }
    static Colour rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b)
    {
        return {Kind::Rgb, -1, r, g, b};
    }
    bool operator==(const Colour&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Colour& colour);

// Appends the character as UTF-8.
void append_utf8(std::string& out, char32_t c);

struct Cell {
    char32_t ch = U' '; // U' ' for a cell never written or erased
    int width = 1;      // 2 for the first half of a wide character
    Colour fg, bg;
    bool bold = false, underline = false, blink = false, reverse = false;
};

struct Position {
    int col = 1, row = 1;
    bool operator==(const Position&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Position& position);

// One read from the terminal, stamped when it arrived.
struct Chunk {
    Clock::time_point at;
    std::string bytes;
};

// What an emulator shows: one cell (positions from 1), and the pen the next character would
// get. Shared by the session and by anything else that plays bytes into libvterm.
Cell cell_at(const VTermScreen* screen, int col, int row);
Cell pen_of(VTerm* vt);

class Session {
  public:
    explicit Session(Options options = {});
    // Kills and reaps the child if it is still there, so that a failed test leaves nothing
    // running.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // --- Output from the program -----------------------------------------------------------
    // Waits up to `timeout` for output, then feeds all that has arrived to the emulator and the
    // byte log. Returns the number of bytes read (0 on timeout or once the terminal has hung
    // up).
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
    int cols() const { return cols_; }
    int rows() const { return rows_; }
    Cell cell(int col, int row) const;
    // `len` cells of row `row` from column `col` as UTF-8, cut at the end of the row (a
    // negative `len`: up to the end); blank cells give spaces.
    std::string text(int row, int col = 1, int len = -1) const;
    // The whole screen, one line per row, trailing blanks cut: for failure messages.
    std::string dump() const;
    Position cursor() const;
    // The colours and attributes the terminal would give the next character written (`ch`
    // unused): after the program has ended, what it left the user's shell with.
    Cell pen() const;
    bool cursor_visible() const { return cursor_visible_; }
    bool altscreen_active() const { return altscreen_active_; }
    int bells() const { return bells_; }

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
    struct Callbacks; // the emulator's calls back into the session
    friend struct Callbacks;

    int cols_, rows_;
    int master_ = -1;
    pid_t pid_ = -1;
    std::optional<int> status_;
    bool hung_up_ = false;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    bool cursor_visible_ = true;
    bool altscreen_active_ = false;
    int bells_ = 0;
    std::string answers_; // the emulator's replies to queries, to be sent to the program
    std::string raw_;
    std::vector<Chunk> chunks_;
    Clock::time_point started_;
    termios modes_at_start_{};
};

// Two termios are the same terminal modes (flags, control characters and speeds).
bool same_modes(const termios& a, const termios& b);
// The flags of a termios in words, to show how two differ.
std::string describe(const termios& modes);

// The program run with pipes for stdin, stdout and stderr and no controlling terminal.
struct PipeRun {
    std::optional<int> status; // as Session::wait_exit gives it; nothing if it was killed
    std::string out, err;      // after timing out
};
PipeRun run_without_terminal(const Options& options, std::string_view input, Duration timeout);

} // namespace e2e
