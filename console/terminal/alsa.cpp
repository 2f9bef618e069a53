// alsa-lib is loaded with dlopen by the audio thread, not by the dynamic loader before main():
// the program's start does not wait for the sound system. Its header gives the types.
#include "console/terminal/alsa.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <utility>

namespace console {

// The alsa-lib functions the speaker calls.
#define SPEAKER_ALSA_FUNCTIONS(F)                                                                  \
    F(snd_lib_error_set_handler)                                                                   \
    F(snd_pcm_open)                                                                                \
    F(snd_pcm_set_params)                                                                          \
    F(snd_pcm_sw_params_malloc)                                                                    \
    F(snd_pcm_sw_params_current)                                                                   \
    F(snd_pcm_sw_params_set_start_threshold)                                                       \
    F(snd_pcm_sw_params)                                                                           \
    F(snd_pcm_sw_params_free)                                                                      \
    F(snd_pcm_avail_update)                                                                        \
    F(snd_pcm_writei)                                                                              \
    F(snd_pcm_recover)                                                                             \
    F(snd_pcm_delay)                                                                               \
    F(snd_pcm_drop)                                                                                \
    F(snd_pcm_prepare)                                                                             \
    F(snd_pcm_close)                                                                               \
    F(snd_config_update_free_global)

namespace {

// Each member is the function of the same name.
struct AlsaLibrary {
#define SPEAKER_DECLARE(name) decltype(&::name) name = nullptr;
    SPEAKER_ALSA_FUNCTIONS(SPEAKER_DECLARE)
#undef SPEAKER_DECLARE
};

template <class Function> bool resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// alsa-lib prints its errors to stderr, which is the screen the program draws on.
void drop_alsa_message(const char*, int, const char*, int, const char*, ...) {}

// An open playback PCM that never blocks the thread that writes to it.
class AlsaPcm : public playback::Pcm {
  public:
    AlsaPcm(const AlsaLibrary& alsa, snd_pcm_t* pcm) : alsa_(alsa), pcm_(pcm) {}
    AlsaPcm(const AlsaPcm&) = delete;
    AlsaPcm& operator=(const AlsaPcm&) = delete;
    // Dropping what is queued is what makes the speaker's stop() silence at once.
    ~AlsaPcm() override
    {
        alsa_.snd_pcm_drop(pcm_);
        alsa_.snd_pcm_close(pcm_);
    }

    bool configure()
    {
        if (alsa_.snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                     synth::rate, 1, playback::buffer_microseconds) < 0)
            return false;
        // Start with the first write: the PCM is never filled to the brim, so the usual
        // threshold of a full buffer would never be reached.
        snd_pcm_sw_params_t* params = nullptr;
        if (alsa_.snd_pcm_sw_params_malloc(&params) < 0) return false;
        const bool ok = alsa_.snd_pcm_sw_params_current(pcm_, params) == 0 &&
                        alsa_.snd_pcm_sw_params_set_start_threshold(pcm_, params, 1) == 0 &&
                        alsa_.snd_pcm_sw_params(pcm_, params) == 0;
        alsa_.snd_pcm_sw_params_free(params);
        return ok;
    }

    std::int64_t room() override
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto frames = alsa_.snd_pcm_avail_update(pcm_);
            if (frames >= 0) return frames;
            if (!recover(static_cast<int>(frames))) return -1;
        }
        return -1;
    }

    // A write that fails is tried once more after a recovery (an underrun, a suspend); one that
    // fails again has failed, however well the recovery went.
    bool write(std::span<const std::int16_t> frames) override
    {
        for (bool recovered = false; !frames.empty();) {
            const auto written = alsa_.snd_pcm_writei(pcm_, frames.data(), frames.size());
            if (written == -EAGAIN || written == 0) return true; // full: the rest is lost
            if (written < 0) {
                if (recovered || !recover(static_cast<int>(written))) return false;
                recovered = true;
                continue;
            }
            recovered = false;
            frames = frames.subspan(static_cast<std::size_t>(written));
        }
        return true;
    }

    bool restarted() override { return std::exchange(restarted_, false); }

    std::int64_t queued() override
    {
        snd_pcm_sframes_t frames = 0;
        return alsa_.snd_pcm_delay(pcm_, &frames) == 0 ? std::max<std::int64_t>(frames, 0) : 0;
    }

    void halt() override { alsa_.snd_pcm_drop(pcm_); }
    bool resume() override { return alsa_.snd_pcm_prepare(pcm_) == 0; }

  private:
    bool recover(int error)
    {
        if (alsa_.snd_pcm_recover(pcm_, error, 1) < 0) return false;
        restarted_ = true;
        return true;
    }

    const AlsaLibrary& alsa_;
    snd_pcm_t* pcm_;
    bool restarted_ = false;
};

// The library and every function the speaker calls, or nothing.
std::shared_ptr<const AlsaLibrary> load_alsa(const std::string& file)
{
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    auto alsa = std::make_shared<AlsaLibrary>();
    bool found = true;
#define SPEAKER_RESOLVE(name) found = found && resolve(library, #name, alsa->name);
    SPEAKER_ALSA_FUNCTIONS(SPEAKER_RESOLVE)
#undef SPEAKER_RESOLVE
    if (!found) {
        dlclose(library);
        return nullptr;
    }
    // Before anything else is asked of it, so that not even the first message is printed.
    alsa->snd_lib_error_set_handler(drop_alsa_message);
    return alsa;
}

class AlsaSystem final : public SoundSystem {
  public:
    AlsaSystem(std::string library, std::string device)
        : library_(std::move(library)), device_(std::move(device))
    {
    }

    bool load() override
    {
        if (!alsa_) alsa_ = load_alsa(library_);
        return alsa_ != nullptr;
    }

    std::unique_ptr<playback::Pcm> open() override
    {
        if (!alsa_) return nullptr;
        snd_pcm_t* pcm = nullptr;
        // Non-blocking: a PCM held by another program is refused at once, not waited for.
        if (alsa_->snd_pcm_open(&pcm, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) <
            0)
            return nullptr;
        auto opened = std::make_unique<AlsaPcm>(*alsa_, pcm);
        if (!opened->configure()) return nullptr;
        return opened;
    }

    // alsa-lib keeps its configuration to the end of the process otherwise (and a memory
    // checker sees it); the next open reads it again.
    void release() override
    {
        if (alsa_) alsa_->snd_config_update_free_global();
    }

  private:
    const std::string library_, device_;
    std::shared_ptr<const AlsaLibrary> alsa_;
};

} // namespace

std::shared_ptr<SoundSystem> alsa_sound_system(std::string library, std::string device)
{
    return std::make_shared<AlsaSystem>(std::move(library), std::move(device));
}

std::shared_ptr<SoundSystem> default_sound_system()
{
    return alsa_sound_system();
}

} // namespace console
