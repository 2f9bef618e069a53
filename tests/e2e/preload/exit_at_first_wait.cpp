// Preloaded into the program: ends it with exit(3) at its first wait (the first time it sets its
// timer), as a library that calls exit() would, with the terminal in raw mode and a page drawn.
#include <sys/timerfd.h>

#include <cstdlib>

extern "C" int timerfd_settime(int, int, const itimerspec*, itimerspec*)
{
    std::exit(3);
}
