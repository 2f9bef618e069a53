// Runs a program as the user nobody, as `sudo -u` or `su` starts one in a terminal that belongs
// to the first user: the terminal is used through the descriptors it inherits and cannot be
// opened again by its name. With --no-controlling-terminal it is also not the controlling
// terminal, so that /dev/tty does not reach it either.
//
//   as_nobody [--no-controlling-terminal] PROGRAM [ARGUMENT...]
#include <grp.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

constexpr uid_t nobody = 65534;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "as_nobody: %s: %s\n", what, std::strerror(errno));
    _exit(127);
}

// Gives up the controlling terminal. Done by the session leader, that sends a hang-up to the
// terminal's foreground group, which is this process's own: it is ignored meanwhile.
void leave_controlling_terminal()
{
    std::signal(SIGHUP, SIG_IGN);
    if (::ioctl(STDIN_FILENO, TIOCNOTTY) != 0) fail("TIOCNOTTY");
    std::signal(SIGHUP, SIG_DFL);
}

} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    if (first < argc && std::strcmp(argv[first], "--no-controlling-terminal") == 0) {
        leave_controlling_terminal();
        ++first;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: as_nobody [--no-controlling-terminal] PROGRAM [ARG...]\n");
        return 2;
    }
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
        fail("cannot become nobody");
    ::execv(argv[first], argv + first);
    fail(argv[first]);
}
