// A sound library whose device open never returns, as with a sound server that has hung. It has
// every function the speaker looks up, each with alsa-lib's own type; the open counts its callers
// and then waits for ever (the audio thread takes no signal that could end the wait).
#include <alsa/asoundlib.h>
#include <unistd.h>

#include <atomic>

extern "C" {

std::atomic<int> hung_open_callers{0};

int snd_pcm_open(snd_pcm_t**, const char*, snd_pcm_stream_t, int)
{
    ++hung_open_callers;
    for (;;)
        pause();
}

int snd_lib_error_set_handler(snd_lib_error_handler_t)
{
    return 0;
}
int snd_config_update_free_global()
{
    return 0;
}

// Never reached: the open does not return.
int snd_pcm_set_params(snd_pcm_t*, snd_pcm_format_t, snd_pcm_access_t, unsigned, unsigned, int,
                       unsigned)
{
    return -1;
}
int snd_pcm_sw_params_malloc(snd_pcm_sw_params_t**)
{
    return -1;
}
int snd_pcm_sw_params_current(snd_pcm_t*, snd_pcm_sw_params_t*)
{
    return -1;
}
int snd_pcm_sw_params_set_start_threshold(snd_pcm_t*, snd_pcm_sw_params_t*, snd_pcm_uframes_t)
{
    return -1;
}
int snd_pcm_sw_params(snd_pcm_t*, snd_pcm_sw_params_t*)
{
    return -1;
}
void snd_pcm_sw_params_free(snd_pcm_sw_params_t*) {}
snd_pcm_sframes_t snd_pcm_avail_update(snd_pcm_t*)
{
    return -1;
}
snd_pcm_sframes_t snd_pcm_writei(snd_pcm_t*, const void*, snd_pcm_uframes_t)
{
    return -1;
}
int snd_pcm_recover(snd_pcm_t*, int, int)
{
    return -1;
}
int snd_pcm_delay(snd_pcm_t*, snd_pcm_sframes_t*)
{
    return -1;
}
int snd_pcm_drop(snd_pcm_t*)
{
    return 0;
}
int snd_pcm_prepare(snd_pcm_t*)
{
    return -1;
}
int snd_pcm_close(snd_pcm_t*)
{
    return 0;
}
}
