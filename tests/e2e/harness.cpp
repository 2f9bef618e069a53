#include "harness.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

namespace e2e {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

int poll_timeout_ms(Duration timeout)
{
    auto ms = duration_cast<milliseconds>(timeout).count();
    if (ms <= 0 && timeout > Duration::zero()) ms = 1; // round up: never spin on a short wait
    return static_cast<int>(std::clamp<long long>(ms, 0, 60'000));
}

void set_nonblocking(int fd)
{
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) fail("fcntl O_NONBLOCK");
}

void set_cloexec(int fd)
{
    if (fcntl(fd, F_SETFD, FD_CLOEXEC) < 0) fail("fcntl FD_CLOEXEC");
}

std::string program_path(const Options& options)
{
    return options.program.empty() ? std::string(UNITMENU_BINARY) : options.program;
}

// The child's whole environment: PATH and HOME from ours, then the chosen terminal and locale,
// then the extra variables, a later one replacing an earlier one of the same name.
std::vector<std::string> child_environment(const Options& options)
{
    std::vector<std::pair<std::string, std::string>> vars;
    for (const char* name : {"PATH", "HOME"})
        if (const char* value = std::getenv(name)) vars.emplace_back(name, value);
    if (!options.term.empty()) vars.emplace_back("TERM", options.term);
    if (!options.locale.empty()) {
        vars.emplace_back("LANG", options.locale);
        vars.emplace_back("LC_ALL", options.locale);
    }
    for (const auto& var : options.env) {
        std::erase_if(vars, [&](const auto& v) { return v.first == var.first; });
        vars.push_back(var);
    }
    std::vector<std::string> env;
    for (const auto& [name, value] : vars)
        env.push_back(name + "=" + value);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (auto& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// Everything the child needs, prepared before fork so that it only calls exec-safe functions.
struct Exec {
    std::vector<std::string> argv_strings, env_strings;
    std::vector<char*> argv, env;

    explicit Exec(const Options& options)
        : argv_strings{program_path(options)}, env_strings(child_environment(options))
    {
        argv_strings.insert(argv_strings.end(), options.args.begin(), options.args.end());
        argv = pointers(argv_strings);
        env = pointers(env_strings);
    }

    // In the child: the signals as a fresh program expects them, then the program.
    [[noreturn]] void run()
    {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig)
            sigaction(sig, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(argv[0], argv.data(), env.data());
        const char* why = std::strerror(errno);
        (void)!write(STDERR_FILENO, "exec failed: ", 13);
        (void)!write(STDERR_FILENO, why, std::strlen(why));
        _exit(127);
    }
};

int shell_status(int wait_status)
{
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return -1;
}

// Characters, not bytes: how many cells a UTF-8 text covers (wide characters aside).
int code_points(std::string_view text)
{
    return static_cast<int>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

Colour colour_of(const VTermColor& c, bool is_default)
{
    if (is_default) return {};
    if (VTERM_COLOR_IS_INDEXED(&c)) return Colour::indexed(c.indexed.idx);
    return Colour::rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

} // namespace

void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::ostream& operator<<(std::ostream& out, const Colour& colour)
{
    switch (colour.kind) {
    case Colour::Kind::Default: return out << "default";
    case Colour::Kind::Indexed: return out << "index " << colour.index;
    case Colour::Kind::Rgb:
        return out << "rgb(" << int(colour.red) << "," << int(colour.green) << ","
                   << int(colour.blue) << ")";
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const Position& position)
{
    return out << "(col " << position.col << ", row " << position.row << ")";
}

struct Session::Callbacks {
    static int settermprop(VTermProp prop, VTermValue* value, void* user)
    {
        auto& s = *static_cast<Session*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) s.cursor_visible_ = value->boolean;
        if (prop == VTERM_PROP_ALTSCREEN) s.altscreen_active_ = value->boolean;
        return 1;
    }
    static int bell(void* user)
    {
        ++static_cast<Session*>(user)->bells_;
        return 1;
    }
    static void output(const char* bytes, std::size_t length, void* user)
    {
        static_cast<Session*>(user)->answers_.append(bytes, length);
    }
    static constexpr VTermScreenCallbacks screen = {nullptr, nullptr, nullptr, settermprop,
                                                    bell,    nullptr, nullptr, nullptr};
};

Session::Session(Options options) : cols_(options.cols), rows_(options.rows)
{
    Exec exec(options);

    winsize size{};
    size.ws_col = static_cast<unsigned short>(cols_);
    size.ws_row = static_cast<unsigned short>(rows_);
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) < 0) fail("openpty");
    set_cloexec(master_);
    // The modes before anyone has touched them, to compare with what the program leaves.
    if (tcgetattr(master_, &modes_at_start_) < 0) fail("tcgetattr");

    vt_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, Callbacks::output, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &Callbacks::screen, this);
    if (options.altscreen) vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);

    started_ = Clock::now();
    pid_ = fork();
    if (pid_ < 0) fail("fork");
    if (pid_ == 0) {
        close(master_);
        // A new session with the terminal as its controlling terminal and as stdin, stdout and
        // stderr, as a shell would start the program.
        if (login_tty(slave) < 0) _exit(127);
        exec.run();
    }
    close(slave);
    set_nonblocking(master_);
}

Session::~Session()
{
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        reap_if_exited(true);
    }
    if (master_ >= 0) close(master_);
    if (vt_) vterm_free(vt_);
}

void Session::reap_if_exited(bool block)
{
    if (status_ || pid_ <= 0) return;
    int wait_status = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &wait_status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid_) status_ = shell_status(wait_status);
}

void Session::feed(const char* bytes, std::size_t length)
{
    raw_.append(bytes, length);
    chunks_.push_back({Clock::now(), std::string(bytes, length)});
    vterm_input_write(vt_, bytes, length);
    send_answers();
}

void Session::send_answers()
{
    if (answers_.empty()) return;
    std::string answers = std::move(answers_);
    answers_.clear();
    write_all(answers);
}

std::size_t Session::pump(Duration timeout)
{
    if (master_ < 0 || hung_up_) {
        if (timeout > Duration::zero()) std::this_thread::sleep_for(timeout);
        return 0;
    }
    pollfd p{master_, POLLIN, 0};
    int ready;
    do {
        ready = poll(&p, 1, poll_timeout_ms(timeout));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return 0;

    std::size_t total = 0;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) {
            feed(buffer, static_cast<std::size_t>(n));
            total += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Linux gives EIO once the last copy of the program's side is closed.
        if (n == 0 || errno == EIO) hung_up_ = true;
        break;
    }
    return total;
}

bool Session::wait_until(const std::function<bool()>& done, Duration timeout)
{
    auto deadline = Clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        auto now = Clock::now();
        if (now >= deadline || hung_up_ || master_ < 0) return done();
        pump(std::min<Duration>(deadline - now, milliseconds(50)));
    }
}

bool Session::wait_for_text(int row, int col, std::string_view text, Duration timeout)
{
    int length = code_points(text);
    return wait_until([&] { return this->text(row, col, length) == text; }, timeout);
}

bool Session::wait_for_output(std::string_view bytes, Duration timeout, std::size_t from)
{
    return wait_until(
        [&] { return raw_.size() >= from && raw_.find(bytes, from) != std::string::npos; },
        timeout);
}

bool Session::wait_quiet(Duration quiet, Duration timeout)
{
    auto deadline = Clock::now() + timeout;
    for (;;) {
        auto now = Clock::now();
        if (now >= deadline) return false;
        auto slice = std::min<Duration>(quiet, deadline - now);
        if (pump(slice) == 0 && slice == quiet) return true;
        if (hung_up_ || master_ < 0) return true;
    }
}

void Session::write_all(std::string_view bytes)
{
    if (master_ < 0) return;
    while (!bytes.empty()) {
        ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return; // the program's side is gone: nobody to read
        // The program is not reading; keep reading its output so that neither side blocks the
        // other, then try again.
        pollfd p{master_, POLLOUT, 0};
        poll(&p, 1, 10);
        pump(Duration::zero());
    }
}

void Session::send(std::string_view bytes)
{
    write_all(bytes);
}

void Session::press(Key key, unsigned modifiers)
{
    static const int keys[] = {
        VTERM_KEY_ENTER,        VTERM_KEY_TAB,          VTERM_KEY_BACKSPACE,
        VTERM_KEY_ESCAPE,       VTERM_KEY_UP,           VTERM_KEY_DOWN,
        VTERM_KEY_LEFT,         VTERM_KEY_RIGHT,        VTERM_KEY_INS,
        VTERM_KEY_DEL,          VTERM_KEY_HOME,         VTERM_KEY_END,
        VTERM_KEY_PAGEUP,       VTERM_KEY_PAGEDOWN,     VTERM_KEY_FUNCTION(1),
        VTERM_KEY_FUNCTION(2),  VTERM_KEY_FUNCTION(3),  VTERM_KEY_FUNCTION(4),
        VTERM_KEY_FUNCTION(5),  VTERM_KEY_FUNCTION(6),  VTERM_KEY_FUNCTION(7),
        VTERM_KEY_FUNCTION(8),  VTERM_KEY_FUNCTION(9),  VTERM_KEY_FUNCTION(10),
        VTERM_KEY_FUNCTION(11), VTERM_KEY_FUNCTION(12),
    };
    static_assert(std::size(keys) == static_cast<std::size_t>(Key::F12) + 1);
    vterm_keyboard_key(vt_, static_cast<VTermKey>(keys[static_cast<int>(key)]),
                       static_cast<VTermModifier>(modifiers));
    send_answers();
}

void Session::type(char32_t character, unsigned modifiers)
{
    vterm_keyboard_unichar(vt_, character, static_cast<VTermModifier>(modifiers));
    send_answers();
}

void Session::resize(int cols, int rows)
{
    // The emulator first, so that what the program draws for the new size lands on a screen of
    // that size.
    cols_ = cols;
    rows_ = rows;
    vterm_set_size(vt_, rows, cols);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(cols);
    size.ws_row = static_cast<unsigned short>(rows);
    if (master_ >= 0 && ioctl(master_, TIOCSWINSZ, &size) < 0) fail("TIOCSWINSZ");
}

void Session::signal(int signal_number)
{
    if (pid_ > 0 && !status_) kill(pid_, signal_number);
}

std::optional<int> Session::wait_exit(Duration timeout)
{
    auto deadline = Clock::now() + timeout;
    for (;;) {
        reap_if_exited(false);
        if (status_) break;
        auto now = Clock::now();
        if (now >= deadline) return std::nullopt;
        pump(std::min<Duration>(deadline - now, milliseconds(10)));
    }
    // What the program wrote last may still wait in the terminal.
    while (pump(Duration::zero()) > 0) {}
    return status_;
}

void Session::close_master()
{
    if (master_ >= 0) close(master_);
    master_ = -1;
}

Cell cell_at(const VTermScreen* screen, int col, int row)
{
    VTermScreenCell c{};
    vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &c);
    Cell result;
    result.ch = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
    result.width = c.width;
    result.fg = colour_of(c.fg, VTERM_COLOR_IS_DEFAULT_FG(&c.fg));
    result.bg = colour_of(c.bg, VTERM_COLOR_IS_DEFAULT_BG(&c.bg));
    result.bold = c.attrs.bold;
    result.underline = c.attrs.underline != 0;
    result.blink = c.attrs.blink;
    result.reverse = c.attrs.reverse;
    return result;
}

Cell pen_of(VTerm* vt)
{
    const VTermState* state = vterm_obtain_state(vt);
    auto get = [&](VTermAttr attr) {
        VTermValue value{};
        vterm_state_get_penattr(state, attr, &value);
        return value;
    };
    Cell result;
    VTermColor fg = get(VTERM_ATTR_FOREGROUND).color;
    VTermColor bg = get(VTERM_ATTR_BACKGROUND).color;
    result.fg = colour_of(fg, VTERM_COLOR_IS_DEFAULT_FG(&fg));
    result.bg = colour_of(bg, VTERM_COLOR_IS_DEFAULT_BG(&bg));
    result.bold = get(VTERM_ATTR_BOLD).boolean;
    result.underline = get(VTERM_ATTR_UNDERLINE).number != 0;
    result.blink = get(VTERM_ATTR_BLINK).boolean;
    result.reverse = get(VTERM_ATTR_REVERSE).boolean;
    return result;
}

Cell Session::cell(int col, int row) const
{
    if (col < 1 || col > cols_ || row < 1 || row > rows_) return {};
    return cell_at(screen_, col, row);
}

std::string Session::text(int row, int col, int len) const
{
    std::string out;
    if (row < 1 || row > rows_) return out;
    int end = len < 0 ? cols_ + 1 : std::min(cols_ + 1, col + len);
    for (int x = std::max(col, 1); x < end; ++x) {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, x - 1}, &c);
        if (c.chars[0] == static_cast<uint32_t>(-1)) continue; // right half of a wide character
        if (c.chars[0] == 0) {
            out += ' ';
            continue;
        }
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
            append_utf8(out, static_cast<char32_t>(c.chars[i]));
    }
    return out;
}

std::string Session::dump() const
{
    std::string out;
    for (int row = 1; row <= rows_; ++row) {
        std::string line = text(row, 1, cols_);
        line.erase(line.find_last_not_of(' ') + 1);
        char label[16];
        std::snprintf(label, sizeof label, "%2d|", row);
        out += label + line + "\n";
    }
    return out;
}

Position Session::cursor() const
{
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.col + 1, pos.row + 1};
}

Cell Session::pen() const
{
    return pen_of(vt_);
}

termios Session::modes() const
{
    termios t{};
    if (master_ < 0 || tcgetattr(master_, &t) < 0) fail("tcgetattr");
    return t;
}

bool same_modes(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc) &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string describe(const termios& t)
{
    struct Flag {
        const char* name;
        tcflag_t termios::*field;
        tcflag_t bit;
    };
    static const Flag flags[] = {
        {"ICRNL", &termios::c_iflag, ICRNL},   {"IXON", &termios::c_iflag, IXON},
        {"ISTRIP", &termios::c_iflag, ISTRIP}, {"BRKINT", &termios::c_iflag, BRKINT},
        {"INLCR", &termios::c_iflag, INLCR},   {"IGNCR", &termios::c_iflag, IGNCR},
        {"IUTF8", &termios::c_iflag, IUTF8},   {"OPOST", &termios::c_oflag, OPOST},
        {"ONLCR", &termios::c_oflag, ONLCR},   {"ICANON", &termios::c_lflag, ICANON},
        {"ECHO", &termios::c_lflag, ECHO},     {"ISIG", &termios::c_lflag, ISIG},
        {"IEXTEN", &termios::c_lflag, IEXTEN}, {"ECHOE", &termios::c_lflag, ECHOE},
        {"ECHOK", &termios::c_lflag, ECHOK},   {"CS8", &termios::c_cflag, CS8},
    };
    std::ostringstream out;
    for (const Flag& f : flags)
        out << ((t.*f.field & f.bit) == f.bit ? "" : "-") << f.name << ' ';
    out << "VMIN=" << int(t.c_cc[VMIN]) << " VTIME=" << int(t.c_cc[VTIME]);
    out << std::hex << " iflag=0x" << t.c_iflag << " oflag=0x" << t.c_oflag << " cflag=0x"
        << t.c_cflag << " lflag=0x" << t.c_lflag;
    return out.str();
}

PipeRun run_without_terminal(const Options& options, std::string_view input, Duration timeout)
{
    Exec exec(options);
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) < 0 || pipe2(out, O_CLOEXEC) < 0 || pipe2(err, O_CLOEXEC) < 0)
        fail("pipe2");
    pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        setsid(); // no controlling terminal, so the program cannot find one behind our back
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        exec.run();
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);

    PipeRun run;
    // Our end of stdin is written at once and closed; a pipe holds far more than a test sends.
    // A program that exits without reading must not kill the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    set_nonblocking(in[1]);
    (void)!write(in[1], input.data(), input.size());
    close(in[1]);

    auto deadline = Clock::now() + timeout;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open_fds = 2;
    while (open_fds > 0) {
        auto left = deadline - Clock::now();
        if (left <= Duration::zero()) break;
        if (poll(fds, 2, poll_timeout_ms(left)) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);

    int wait_status = 0;
    pid_t reaped = 0;
    while ((reaped = waitpid(pid, &wait_status, WNOHANG)) == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(5));
    if (reaped == pid) {
        run.status = shell_status(wait_status);
    } else {
        kill(pid, SIGKILL);
        waitpid(pid, &wait_status, 0);
    }
    return run;
}

} // namespace e2e
