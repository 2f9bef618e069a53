// The user's terminal as the PC's console: the screen model out in frames, the keys typed in,
// the speaker, and the ways out, each leaving the terminal as the user had it.
#include "console/terminal/terminal.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "console/render.h"
#include "console/terminal/events.h"
#include "console/terminal/key_input.h"
#include "console/terminal/keyboard.h"
#include "console/terminal/signals.h"
#include "console/terminal/speaker.h"
#include "console/terminal/terminfo.h"
#include "console/terminal/tty.h"

namespace console {

namespace {

using events::now_ns;

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "unitmenu: %s\n", message.c_str());
    std::exit(1);
}

// The terminal's description; one that cannot be used ends the program.
Profile usable_terminal(const CharacterLocale& locale)
{
    const TerminalDescription description = describe_terminal(locale);
    if (!description.refusal.empty()) fail(description.refusal);
    return description.profile;
}

// What the terminal writes for the speaker's bell.
std::string_view bell_bytes(Bell bell)
{
    return bell == Bell::ring ? "\a" : "";
}

// How long the way out waits for a terminal that takes no more output (frozen, or behind a
// stalled connection) before it gives up on the last frame and puts the modes back without it.
constexpr int way_out_wait_ms = 500;
// How long a job continued in the background sleeps between looks at whether it is in the
// foreground again, where a stop cannot hold it (nobody could continue it).
constexpr long long foreground_look_ns = 100'000'000;
// While keys queued are worked through, how often the terminal is read, and for how long at
// most each time.
constexpr long long read_ahead_interval_ns = 5'000'000;
constexpr long long read_ahead_most_ns = 1'000'000;

// When the program looks at the signals that have come, which decides what it does with them.
enum class When {
    waiting, // before a key, or waiting for one: every signal is acted on
    drawing, // before a frame, or when one was cut short: only a request to end; job control
             // (a new size, Ctrl+Z) waits for the next key or wait
    stopped, // after a stop, before the terminal is taken back: only a request to end; job
             // control is dropped, as the terminal is taken back whole and its size read afresh
};

class Terminal final : public Device {
  public:
    Terminal();
    // Any std::exit, the program's own way out aside, still leaves the terminal as it was.
    ~Terminal() override { leave(); }
    void screen_changed() override;
    int next_key() override;
    // The tone is handed over first; the frame follows, with the bell when it is to ring.
    void sound(int hertz) override { flush(bell_bytes(speaker().sound(hertz))); }
    void nosound() override { flush(bell_bytes(speaker().nosound())); }
    void delay(int milliseconds) override;
    [[noreturn]] void exit(int status) override;

  private:
    void leave();
    void take_terminal_back();
    void wait_for_foreground();
    void enter_raw_mode();
    void read_size();
    void wait(long long deadline_ns);
    bool read_keys();
    void read_ahead();
    void act_on_signals(When when);
    void act_on_job_control(int signal_number);
    [[noreturn]] void end_by_signal(int signal_number);
    [[noreturn]] void end_as_terminal_gone();
    void suspend();
    void flush(std::string_view then = {});
    Speaker& speaker();
    tty::Written send(std::string_view bytes, int timeout_ms);
    void send_frame(std::string_view bytes);

    Profile profile_;
    Renderer renderer_;
    std::unique_ptr<KeyInput> keys_;
    std::unique_ptr<Speaker> speaker_;
    std::string out_;
    bool frame_due_ = false; // the model has changed since the terminal was last brought to it
    bool terminal_gone_ = false;
    bool output_cut_ = false; // the last write was cut short: the terminal took no more of it
    long long next_read_ahead_ = 0;
};

Terminal::Terminal() : profile_(usable_terminal(character_locale())), renderer_(profile_)
{
    if (!tty::open()) fail("cannot read the terminal's modes");
    keys_ = std::make_unique<KeyInput>(terminal_key_input(profile_));

    tty::set_crash_reset(terminal_reset(profile_) + "\r\n");

    signals::start(tty::restore_in_handler);
    // Started in the background (`unitmenu &`): nothing is touched until it is the foreground.
    wait_for_foreground();
    enter_raw_mode();
    read_size();
    out_.clear();
    renderer_.start(out_);
    send_frame(out_);
}

void Terminal::enter_raw_mode()
{
    if (!tty::enter_raw_mode()) {
        if (!tty::in_foreground()) return; // taken back once it is in the foreground again
        end_as_terminal_gone();
    }
}

// Puts the terminal back first: the page stays, colours reset, the cursor as it was, modes
// restored. A terminal that takes no more output (one that has just cut a frame short, or that
// does not take the last one in time) goes without the last frame: what it holds is dropped and
// the way back is written after it, without waiting. Then the tones stop, without waiting on a
// sound system that does not answer.
void Terminal::leave()
{
    if (tty::raw() && !terminal_gone_ && tty::in_foreground()) {
        if (!output_cut_) {
            // The last frame and the way back, in one write.
            out_.clear();
            renderer_.render(screen(), out_);
            renderer_.finish(screen(), out_);
            frame_due_ = false;
            send(out_, way_out_wait_ms);
        }
        if (output_cut_ && !terminal_gone_) {
            tty::give_up_output();
            output_cut_ = false;
        }
    }
    tty::restore_modes();
    if (speaker_) speaker_->stop();
}

// After a stop: the terminal may show anything and be in any mode, and its size may have
// changed. Once the program is in the foreground: raw mode again, and the whole page.
void Terminal::take_terminal_back()
{
    wait_for_foreground();
    enter_raw_mode();
    read_size();
    out_.clear();
    renderer_.start(out_);
    renderer_.invalidate();
    renderer_.render(screen(), out_);
    frame_due_ = false;
    send_frame(out_);
}

// Continued in the background (`bg`), the program stops again as a background job that
// touches the terminal is stopped, before it touches it; a request to end that comes meanwhile
// ends it, with the terminal untouched.
void Terminal::wait_for_foreground()
{
    while (!tty::in_foreground()) {
        signals::stop_as(SIGTTOU);
        act_on_signals(When::stopped);
        if (tty::in_foreground()) return;
        // Not stopped (nobody could continue it), or continued in the background again.
        events::Watch ending{signals::ending_descriptor(), true, false, false};
        events::wait({&ending, 1}, now_ns() + foreground_look_ns);
        signals::drain();
        act_on_signals(When::stopped);
    }
}

void Terminal::read_size()
{
    const tty::Size size = tty::size();
    if (size.columns > 0 && size.rows > 0) renderer_.resize(size.columns, size.rows);
}

// The operations that follow one another without a pause are shown together: the terminal is
// brought to the model before anything waits (a key, a delay, a tone), so nothing the program
// drew is ever held back from the user, and a repaint that ends where it began costs nothing.
void Terminal::screen_changed()
{
    frame_due_ = true;
}

// Brings the terminal to the model, and then writes `then` (the bell), in one write. A request
// to end is acted on first, whatever is queued.
void Terminal::flush(std::string_view then)
{
    act_on_signals(When::drawing);
    out_.clear();
    if (frame_due_) renderer_.render(screen(), out_);
    frame_due_ = false;
    out_ += then;
    if (!out_.empty()) send_frame(out_);
}

// Made at the first wait, once the first page is out, so that nothing of the sound delays it.
Speaker& Terminal::speaker()
{
    if (!speaker_) speaker_ = open_speaker();
    return *speaker_;
}

// Keys typed ahead are taken without a frame between them, as a terminal program does with
// type-ahead: the page is brought up to date when the program has worked through them (or
// waits, for a tone or a delay), so a paste costs no more output than its last page.
int Terminal::next_key()
{
    act_on_signals(When::waiting);
    if (!keys_->empty()) read_ahead();
    // While the page cannot be seen, keys are held rather than acted on blind.
    while (keys_->empty() || !renderer_.can_show(screen()))
        wait(-1);
    const std::uint8_t key = keys_->take();
    if (keys_->empty()) flush();
    return key;
}

void Terminal::delay(int milliseconds)
{
    const long long deadline = now_ns() + static_cast<long long>(milliseconds) * 1'000'000LL;
    while (now_ns() < deadline)
        wait(deadline);
}

void Terminal::exit(int status)
{
    leave();
    std::exit(status);
}

// Waits for keys, signals or the deadline (-1: none), whichever comes first, and deals with
// what came. Returns after one round. The terminal is read while the backlog of keys has room,
// so that Ctrl+C typed behind a paste reaches the kernel and ends the program.
void Terminal::wait(long long deadline_ns)
{
    flush();
    if (renderer_.page_drawn()) speaker();
    long long until = deadline_ns;
    if (const auto escape_deadline = keys_->deadline())
        if (until < 0 || *escape_deadline < until) until = *escape_deadline;
    // With no room for its bytes the terminal is left unread; its hang-up is seen once there is.
    events::Watch watches[3] = {{keys_->room() > 0 ? STDIN_FILENO : -1, true, false, false},
                                {signals::ending_descriptor(), true, false, false},
                                {signals::job_control_descriptor(), true, false, false}};
    const int ready = events::wait(watches, until);
    if (ready < 0) {
        // Interrupted: the caller looks at the clock and comes back. Anything else would
        // fail again at once; the terminal cannot be waited on, which is as good as gone.
        if (errno != EINTR) end_as_terminal_gone();
        return;
    }
    if (watches[1].ready || watches[2].ready) {
        signals::drain();
        act_on_signals(When::waiting);
    }
    bool more_waiting = false;
    if (watches[0].ready) more_waiting = read_keys();
    // The rest of a sequence still waiting in the terminal is not late.
    if (!more_waiting) keys_->expire(now_ns());
}

// As much as the backlog has room for. End of input (0) or an error (EIO once the terminal has
// hung up) means the terminal is gone, and so does a hang-up while there is no room to read.
// Returns whether more may be waiting: the read took all it asked for.
bool Terminal::read_keys()
{
    char bytes[4096];
    const std::size_t most = std::min(sizeof bytes, keys_->room());
    if (most == 0) return true; // read again once keys taken make room
    const ssize_t n = ::read(STDIN_FILENO, bytes, most);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) end_as_terminal_gone();
    if (n <= 0) return false;
    const std::string_view typed(bytes, static_cast<std::size_t>(n));
    // Ctrl+C or Ctrl+\ the program takes itself ends it at once, as the kernel's signal would,
    // ahead of the keys before it.
    if (const int signal_number = tty::signal_typed(typed)) end_by_signal(signal_number);
    keys_->feed(typed, now_ns());
    return static_cast<std::size_t>(n) == most;
}

// Keys worked through without a pause still leave the terminal read every few milliseconds:
// the kernel makes Ctrl+C typed behind them a signal only once what came before it is read.
void Terminal::read_ahead()
{
    const long long now = now_ns();
    if (now < next_read_ahead_) return;
    next_read_ahead_ = now + read_ahead_interval_ns;
    const long long until = now + read_ahead_most_ns;
    bool more_waiting = true;
    while (more_waiting && keys_->room() > 0 && now_ns() < until) {
        if (!events::readable(STDIN_FILENO)) return;
        more_waiting = read_keys();
    }
}

// The one place that decides what a signal does, by when it is looked at: one cheap look when
// none has come.
void Terminal::act_on_signals(When when)
{
    if (!signals::any_pending()) return;
    while (const int signal_number =
               when == When::drawing ? signals::take_ending() : signals::take()) {
        if (signals::is_ending(signal_number)) end_by_signal(signal_number);
        if (when == When::waiting) act_on_job_control(signal_number);
    }
}

void Terminal::act_on_job_control(int signal_number)
{
    switch (signal_number) {
    case SIGWINCH:
        read_size();
        frame_due_ = true;
        break;
    case SIGTSTP: suspend(); break;
    case SIGCONT:
        // A stop the program did not see coming (SIGSTOP, a debugger): the terminal may have
        // been used meanwhile. After Ctrl+Z, suspend() has taken this one already.
        take_terminal_back();
        break;
    }
}

void Terminal::end_by_signal(int signal_number)
{
    leave();
    signals::end_as(signal_number);
}

// Nothing can be shown any more, so end quietly as a hang-up ends.
void Terminal::end_as_terminal_gone()
{
    terminal_gone_ = true;
    end_by_signal(SIGHUP);
}

// Ctrl+Z: the terminal goes back to the shell as the user had it, the program stops, and when
// it is continued it takes the terminal back. The signals that came while it was stopped, its
// own SIGCONT among them, are looked at first: a request to end (the shell's `kill %1` sends
// SIGTERM, then SIGCONT) ends it at once, without painting the page over the shell's screen or
// stopping again for want of the terminal.
void Terminal::suspend()
{
    leave();
    signals::stop_as(SIGTSTP);
    // Continued (or never stopped: a process group without a shell to continue it is not
    // stopped by Ctrl+Z).
    act_on_signals(When::stopped);
    take_terminal_back();
}

// The one writer: one frame (or the way back), one write(). It waits for a terminal that takes
// no more for `timeout_ms` (-1: as long as it takes), but a request to end cuts the wait short.
// Faults from outside wait until the frame is out, so that the crash handler's reset cannot
// land inside one of its escape sequences. A frame that did not go out whole leaves the terminal
// showing what the renderer cannot know: the next frame paints all.
tty::Written Terminal::send(std::string_view bytes, int timeout_ms)
{
    if (terminal_gone_) return tty::Written::gone;
    tty::Written written;
    {
        const signals::FaultsHeld held;
        written = tty::write_all(bytes, signals::ending_descriptor(), timeout_ms);
    }
    output_cut_ = written != tty::Written::all;
    if (!output_cut_) return written;
    renderer_.invalidate();
    if (written == tty::Written::gone) terminal_gone_ = true;
    return written;
}

// A frame while the program runs: a terminal that is gone ends the program at once, and so
// does the request to end that cut the frame short.
void Terminal::send_frame(std::string_view bytes)
{
    switch (send(bytes, -1)) {
    case tty::Written::all:
    case tty::Written::timed_out: return;
    case tty::Written::gone: end_as_terminal_gone();
    case tty::Written::interrupted: act_on_signals(When::drawing);
    }
}

} // namespace

Device& terminal()
{
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
        fail("standard input and output must be a terminal");
    static Terminal the_terminal;
    return the_terminal;
}

Device& platform_device()
{
    return terminal();
}

} // namespace console
