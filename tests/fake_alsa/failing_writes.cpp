// A sound library whose device opens and takes its settings, says it has room, and then fails
// every write with an underrun that its recovery claims to mend: a device that is silent while
// everything but the writes succeeds. It counts its opens and writes.
#include <atomic>
#include <cerrno>

#include "fake_alsa.h"

extern "C" {

std::atomic<int> failing_writes_opens{0};
std::atomic<int> failing_writes_writes{0};

int snd_pcm_open(snd_pcm_t** pcm, const char*, snd_pcm_stream_t, int)
{
    ++failing_writes_opens;
    fake_alsa::log_open();
    return fake_alsa::open_pcm(pcm);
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
}
