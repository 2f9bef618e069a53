// A sound library whose device open never returns, as with a sound server that has hung: on
// every thread, or, with FAKE_ALSA_HANG_IN_THREADS set, only on a thread that a process started,
// the audio thread (on a process's first thread, the child's that tries the device at the start
// among them, the device opens and takes what is written). The open counts its callers and then
// waits for ever (the audio thread takes no signal that could end the wait).
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "fake_alsa.h"

extern "C" {

std::atomic<int> hung_open_callers{0};

int snd_pcm_open(snd_pcm_t** pcm, const char*, snd_pcm_stream_t, int)
{
    fake_alsa::log_open();
    // A process's first thread has the process's id.
    const bool first_thread = gettid() == getpid();
    if (std::getenv("FAKE_ALSA_HANG_IN_THREADS") != nullptr && first_thread)
        return fake_alsa::open_pcm(pcm);
    ++hung_open_callers;
    for (;;)
        pause();
}

snd_pcm_sframes_t snd_pcm_avail_update(snd_pcm_t*)
{
    return 4800;
}
snd_pcm_sframes_t snd_pcm_writei(snd_pcm_t*, const void*, snd_pcm_uframes_t frames)
{
    return static_cast<snd_pcm_sframes_t>(frames);
}
int snd_pcm_recover(snd_pcm_t*, int, int)
{
    return 0;
}
}
