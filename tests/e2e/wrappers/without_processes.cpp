// Runs a program where no process or thread can be made: the user's limit of processes
// (RLIMIT_NPROC) below what the user runs already. Root is not held by that limit, so as root
// the program runs as the user nobody.
//
//   without_processes PROGRAM [ARGUMENT...]
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr uid_t nobody = 65534;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "without_processes: %s: %s\n", what, std::strerror(errno));
    _exit(127);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: without_processes PROGRAM [ARG...]\n");
        return 2;
    }
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
        fail("cannot become nobody");
    // One: this process is one of the user's already, so a fork or a new thread is refused.
    const rlimit one{1, 1};
    if (::setrlimit(RLIMIT_NPROC, &one) != 0) fail("setrlimit");
    ::execv(argv[1], argv + 1);
    fail(argv[1]);
}
