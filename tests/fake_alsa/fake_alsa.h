// What the fake sound libraries share: every function the speaker looks up that they do not
// define themselves, succeeding, with alsa-lib's own types; and a log of the opens, in whichever
// process, for a test that watches another one (each open adds a line to the file named by
// FAKE_ALSA_OPENS). For one source file of each fake.
#pragma once

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace fake_alsa {

inline int pcm_stand_in;
inline int sw_params_stand_in;

inline void log_open()
{
    const char* log = std::getenv("FAKE_ALSA_OPENS");
    if (log == nullptr) return;
    const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    [[maybe_unused]] ssize_t n = ::write(fd, "open\n", 5);
    ::close(fd);
}

// An open that succeeds.
inline int open_pcm(snd_pcm_t** pcm)
{
    *pcm = reinterpret_cast<snd_pcm_t*>(&pcm_stand_in);
    return 0;
}

} // namespace fake_alsa

extern "C" {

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
    *params = reinterpret_cast<snd_pcm_sw_params_t*>(&fake_alsa::sw_params_stand_in);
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
