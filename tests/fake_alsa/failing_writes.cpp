// A sound library whose device opens and takes its settings, says it has room, and then fails
// every write with an underrun that its recovery claims to mend: a device that is silent while
// everything but the writes succeeds. It has every function the speaker looks up, each with
// alsa-lib's own type. It counts its opens and writes; with FAKE_ALSA_OPENS set, each open also
// adds a line to that file, for a test that watches another process.
#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

extern "C" {

std::atomic<int> failing_writes_opens{0};
std::atomic<int> failing_writes_writes{0};

namespace {
int pcm_stand_in;
int sw_params_stand_in;
} // namespace

int snd_pcm_open(snd_pcm_t** pcm, const char*, snd_pcm_stream_t, int)
{
    ++failing_writes_opens;
    if (const char* log = std::getenv("FAKE_ALSA_OPENS")) {
        const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        [[maybe_unused]] ssize_t n = ::write(fd, "open\n", 5);
        ::close(fd);
    }
    *pcm = reinterpret_cast<snd_pcm_t*>(&pcm_stand_in);
    return 0;
}

snd_pcm_sframes_t snd_pcm_writei(snd_pcm_t*, const void*, snd_pcm_uframes_t)
{
    ++failing_writes_writes;
    return -EPIPE;
}

int snd_pcm_recover(snd_pcm_t*, int, int)
{
    return 0;
}

snd_pcm_sframes_t snd_pcm_avail_update(snd_pcm_t*)
{
    return 4800;
}

int snd_lib_error_set_handler(snd_lib_error_handler_t)
{
    return 0;
}
int snd_config_update_free_global()
{
    return 0;
}
int snd_pcm_set_params(snd_pcm_t*, snd_pcm_format_t, snd_pcm_access_t, unsigned, unsigned, int,
                       unsigned)
{
    return 0;
}
int snd_pcm_sw_params_malloc(snd_pcm_sw_params_t** params)
{
    *params = reinterpret_cast<snd_pcm_sw_params_t*>(&sw_params_stand_in);
    return 0;
}
int snd_pcm_sw_params_current(snd_pcm_t*, snd_pcm_sw_params_t*)
{
    return 0;
}
int snd_pcm_sw_params_set_start_threshold(snd_pcm_t*, snd_pcm_sw_params_t*, snd_pcm_uframes_t)
{
    return 0;
}
int snd_pcm_sw_params(snd_pcm_t*, snd_pcm_sw_params_t*)
{
    return 0;
}
void snd_pcm_sw_params_free(snd_pcm_sw_params_t*) {}
int snd_pcm_delay(snd_pcm_t*, snd_pcm_sframes_t* frames)
{
    *frames = 0;
    return 0;
}
int snd_pcm_drop(snd_pcm_t*)
{
    return 0;
}
int snd_pcm_prepare(snd_pcm_t*)
{
    return 0;
}
int snd_pcm_close(snd_pcm_t*)
{
    return 0;
}
}
