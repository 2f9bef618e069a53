// The child is a fork of the program without its threads, its crash handling, its terminal or
// its job: a fault in the sound system ends the child alone, nothing it prints reaches the
// screen, and the terminal's signals are not for it. It dies with the program, should the
// program end first.
#include "console/terminal/device_probe.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "console/terminal/events.h"
#include "console/terminal/signals.h"
#include "console/terminal/sound_system.h"
#include "console/terminal/system.h"

namespace console {

namespace {

[[noreturn]] void run_probe(SoundSystem& sound, int answer, const sigset_t& mask)
{
    for (int s = 1; s < NSIG; ++s)
        std::signal(s, SIG_DFL);
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd)
        ::dup2(null, fd);
    system::close_descriptors_but(answer);
    const char opened = sound.load() && sound.open() ? 1 : 0;
    [[maybe_unused]] ssize_t n = ::write(answer, &opened, 1);
    ::_exit(0);
}

} // namespace

std::optional<DeviceProbe> start_device_probe(SoundSystem& sound)
{
    int answer[2];
    if (!system::open_pipe(answer)) return std::nullopt;
    const pid_t parent = ::getpid();
    // The program's signals held over the fork: the child runs none of the program's handlers
    // (which would wake the program's loop), only the defaults it sets before it lets them in.
    const sigset_t held = signals::all_but_faults();
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, &held, &mask);
    const pid_t child = ::fork();
    if (child == 0) {
        system::end_with_parent(parent);
        // No part of the terminal's job: Ctrl+C, Ctrl+Z and a hang-up are the program's.
        ::setsid();
        ::close(answer[0]);
        run_probe(sound, answer[1], mask);
    }
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    ::close(answer[1]);
    if (child < 0) {
        ::close(answer[0]);
        return std::nullopt;
    }
    return DeviceProbe{child, answer[0]};
}

std::optional<bool> device_probe_answer(const DeviceProbe& probe)
{
    // The pipe does not block: the wait is the event core's, and ends at the answer or at the
    // child's end, when the pipe reads as empty.
    char opened = 0;
    ssize_t n;
    while ((n = ::read(probe.answer, &opened, 1)) < 0 && (errno == EINTR || errno == EAGAIN)) {
        events::Watch answer{probe.answer, true, false, false};
        if (events::wait({&answer, 1}, -1) < 0 && errno != EINTR) break;
    }
    ::close(probe.answer);
    if (n != 1) return std::nullopt;
    return opened == 1;
}

void kill_device_probe(const DeviceProbe& probe)
{
    ::kill(probe.child, SIGKILL);
}

void reap_device_probe(const DeviceProbe& probe)
{
    while (::waitpid(probe.child, nullptr, 0) < 0 && errno == EINTR) {}
}

void discard_device_probe(const DeviceProbe& probe)
{
    kill_device_probe(probe);
    reap_device_probe(probe);
    ::close(probe.answer);
}

} // namespace console
