// Preloaded into the program: ends it with exit(3) at its first wait on the program's thread
// (the first time it waits for keys, signals or a deadline), as a library that calls exit()
// would, with the terminal in raw mode and a page drawn. The audio thread's waits, and those of
// the way out, go on.
#include <dlfcn.h>
#include <sys/select.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

extern "C" int select(int n, fd_set* reading, fd_set* writing, fd_set* errors, timeval* timeout)
{
    // Once: the way out waits too (for the audio thread).
    static std::atomic<bool> exited = false;
    if (::gettid() == ::getpid() && !exited.exchange(true)) std::exit(3);
    using Select = int (*)(int, fd_set*, fd_set*, fd_set*, timeval*);
    static const auto next = reinterpret_cast<Select>(::dlsym(RTLD_NEXT, "select"));
    return next(n, reading, writing, errors, timeout);
}
