// A sound library whose device open never returns, as with a sound server that has hung. It has
// every function the speaker looks up; the open counts its callers and then waits for ever (the
// audio thread takes no signal that could end the wait).
#include <unistd.h>

#include <atomic>

extern "C" {

std::atomic<int> hung_open_callers{0};

int snd_pcm_open(void**, const char*, int, int)
{
    ++hung_open_callers;
    for (;;)
        pause();
}

// Never reached: the open does not return.
int snd_lib_error_set_handler()
{
    return 0;
}
int snd_pcm_set_params()
{
    return -1;
}
int snd_pcm_sw_params_malloc()
{
    return -1;
}
int snd_pcm_sw_params_current()
{
    return -1;
}
int snd_pcm_sw_params_set_start_threshold()
{
    return -1;
}
int snd_pcm_sw_params()
{
    return -1;
}
void snd_pcm_sw_params_free() {}
long snd_pcm_avail_update()
{
    return -1;
}
long snd_pcm_writei()
{
    return -1;
}
int snd_pcm_recover()
{
    return -1;
}
int snd_pcm_delay()
{
    return -1;
}
int snd_pcm_drop()
{
    return 0;
}
int snd_pcm_prepare()
{
    return -1;
}
int snd_pcm_close()
{
    return 0;
}
int snd_config_update_free_global()
{
    return 0;
}
}
