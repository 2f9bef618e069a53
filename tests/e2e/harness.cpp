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

// Everything the child needs, prepared before fork so that between fork and exec it calls
// only async-signal-safe functions (no allocation, no strerror). Why the child could not run
// the program goes back to the parent as an errno through a pipe that exec closes.
class Exec {
  public:
    explicit Exec(const Options& options)
        : path_(program_path(options)), argv_strings_{path_},
          env_strings_(child_environment(options)), open_max_(sysconf(_SC_OPEN_MAX))
    {
        argv_strings_.insert(argv_strings_.end(), options.args.begin(), options.args.end());
        argv_ = pointers(argv_strings_);
        env_ = pointers(env_strings_);
        if (pipe2(report_, O_CLOEXEC) < 0) fail("pipe2");
    }
    ~Exec()
    {
        for (int fd : report_)
            if (fd >= 0) close(fd);
    }
    Exec(const Exec&) = delete;
    Exec& operator=(const Exec&) = delete;

    // In the child, once stdin, stdout and stderr are in place: no other descriptor of ours
    // (a test runner's log among them), the signals as a fresh program expects them, then the
    // program.
    [[noreturn]] void run()
    {
        close_descriptors_but(report_[1]);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig)
            sigaction(sig, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(argv_[0], argv_.data(), env_.data());
        fail_in_child();
    }
    // In the child: tells the parent why it stops here, and ends.
    [[noreturn]] void fail_in_child()
    {
        const int error = errno;
        (void)!write(report_[1], &error, sizeof error);
        _exit(127);
    }
    // In the parent, after fork: waits for the exec and throws when it failed; the child has
    // ended then and is reaped.
    void check_started(pid_t child)
    {
        close(report_[1]);
        report_[1] = -1;
        int error = 0;
        ssize_t n;
        do {
            n = read(report_[0], &error, sizeof error);
        } while (n < 0 && errno == EINTR);
        if (n != static_cast<ssize_t>(sizeof error)) return;
        int status;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
        throw std::runtime_error("cannot run " + path_ + ": " + std::strerror(error));
    }

  private:
    // Every descriptor from 3 up but `keep`.
    void close_descriptors_but(int keep)
    {
        if ((keep <= 3 || close_range(3, static_cast<unsigned>(keep) - 1, 0) == 0) &&
            close_range(static_cast<unsigned>(keep) + 1, ~0U, 0) == 0)
            return;
        for (long fd = 3; fd < open_max_; ++fd) // a kernel without close_range
            if (fd != keep) close(static_cast<int>(fd));
    }

    std::string path_;
    std::vector<std::string> argv_strings_, env_strings_;
    std::vector<char*> argv_, env_;
    long open_max_;
    int report_[2] = {-1, -1};
};

// How long a send waits on a program that takes none of it before it is taken as stuck.
constexpr Duration send_stall_limit = std::chrono::seconds(60);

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

} // namespace

Session::Session(Options options) : emulator_(options.cols, options.rows, options.altscreen)
{
    Exec exec(options);

    winsize size{};
    size.ws_col = static_cast<unsigned short>(options.cols);
    size.ws_row = static_cast<unsigned short>(options.rows);
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) < 0) fail("openpty");
    set_cloexec(master_);
    // The modes before anyone has touched them, to compare with what the program leaves.
    if (tcgetattr(master_, &modes_at_start_) < 0) {
        close(slave);
        close(master_);
        fail("tcgetattr");
    }

    started_ = Clock::now();
    const bool controlling = options.controlling_terminal;
    pid_ = fork();
    if (pid_ == 0) {
        // A new session with the terminal as its controlling terminal and as stdin, stdout and
        // stderr, as a shell would start the program; or as stdin, stdout and stderr alone.
        if (controlling) {
            if (login_tty(slave) < 0) exec.fail_in_child();
        } else {
            if (setsid() < 0) exec.fail_in_child();
            for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
                if (dup2(slave, fd) < 0) exec.fail_in_child();
            close(slave);
        }
        exec.run();
    }
    const int fork_error = errno;
    close(slave);
    try {
        if (pid_ < 0) {
            errno = fork_error;
            fail("fork");
        }
        exec.check_started(pid_);
    } catch (...) {
        close(master_);
        throw;
    }
    set_nonblocking(master_);
}

Session::~Session()
{
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        reap_if_exited(true);
    }
    if (master_ >= 0) close(master_);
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
    emulator_.feed(std::string_view(bytes, length));
    send_answers();
}

void Session::send_answers()
{
    const std::string answers = emulator_.take_output();
    if (!answers.empty()) write_all(answers);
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

    // Enough for many full screens, and a bound: a program that never pauses must not keep
    // pump() from returning.
    constexpr std::size_t most = 256 * 1024;
    std::size_t total = 0;
    char buffer[65536];
    while (total < most) {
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
    auto last_taken = Clock::now();
    while (!bytes.empty()) {
        ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            last_taken = Clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return; // the program's side is gone: nobody to read
        // The program is not reading; keep reading its output so that neither side blocks the
        // other, then try again. Once it has ended nobody will read the rest (a process it left
        // may still hold the terminal open), and one that takes nothing for long is stuck.
        pollfd p{master_, POLLOUT, 0};
        poll(&p, 1, 10);
        pump(Duration::zero());
        reap_if_exited(false);
        if (status_ || hung_up_) return;
        if (Clock::now() - last_taken > send_stall_limit)
            throw std::runtime_error("the program has taken no input for a minute");
    }
}

void Session::send(std::string_view bytes)
{
    write_all(bytes);
}

void Session::press(Key key, unsigned modifiers)
{
    emulator_.press(key, modifiers);
    send_answers();
}

void Session::type(char32_t character, unsigned modifiers)
{
    emulator_.type(character, modifiers);
    send_answers();
}

void Session::resize(int cols, int rows)
{
    // The emulator first, so that what the program draws for the new size lands on a screen of
    // that size.
    emulator_.resize(cols, rows);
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
    // What the program wrote last may still wait in the terminal. Bounded: a child it left
    // behind may write on.
    const auto drained = std::max(deadline, Clock::now() + std::chrono::seconds(1));
    while (pump(Duration::zero()) > 0 && Clock::now() < drained) {}
    return status_;
}

void Session::close_master()
{
    if (master_ >= 0) close(master_);
    master_ = -1;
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
    if (pid == 0) {
        setsid(); // no controlling terminal, so the program cannot find one behind our back
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        exec.run();
    }
    const int fork_error = errno;
    close(in[0]);
    close(out[1]);
    close(err[1]);
    try {
        if (pid < 0) {
            errno = fork_error;
            fail("fork");
        }
        exec.check_started(pid);
    } catch (...) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        throw;
    }

    PipeRun run;
    // Our end of stdin is written at once and closed; a pipe holds far more than a test sends.
    // A program that exits without reading must not kill the test with SIGPIPE; the test's own
    // handling of SIGPIPE comes back afterwards.
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    set_nonblocking(in[1]);
    (void)!write(in[1], input.data(), input.size());
    close(in[1]);
    sigaction(SIGPIPE, &before, nullptr);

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
