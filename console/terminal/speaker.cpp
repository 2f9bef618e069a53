// The choice between the sound device and the bell, made on the program's thread; the audio
// thread that plays through the device is speaker_thread.cpp.
#include "console/terminal/speaker.h"

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <system_error>
#include <utility>

#include "console/terminal/signals.h"
#include "console/terminal/speaker_thread.h"
#include "console/terminal/system.h"
#include "console/terminal/tty.h"

namespace console {

DeviceSpeaker::DeviceSpeaker(SpeakerOptions options)
    : audio_(std::make_shared<AudioThread>(std::move(options)))
{
    start();
}

DeviceSpeaker::~DeviceSpeaker()
{
    stop();
}

// Started ahead of the first call: a new thread that goes straight to work can keep the one that
// started it off the CPU for milliseconds.
void DeviceSpeaker::start()
{
    if (thread_.joinable() || !audio_) return;
    // The program's signals are the program thread's to take, and an interrupted write is no use
    // to the audio thread.
    const sigset_t blocked = signals::all_but_faults();
    sigset_t saved;
    pthread_sigmask(SIG_BLOCK, &blocked, &saved);
    try {
        thread_ = std::thread([audio = audio_] { audio->run(); });
    } catch (const std::system_error&) {
        // No thread to be had (the user's limit of processes reached): the bell, for good.
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        audio_->never_run();
        audio_.reset();
        return;
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    // As top and a debugger show it, where the system can name a thread.
    system::name_thread(thread_.native_handle(), "speaker");
}

DeviceSpeaker::SoundDevice DeviceSpeaker::sound_device() const
{
    return audio_ ? audio_->device() : SoundDevice::fails;
}

// Whether an alert goes to the device or the bell is decided at its first tone, from what is
// known then: the program's thread never waits for the sound system to answer.
Bell DeviceSpeaker::sound(int hertz)
{
    if (!sounding_) {
        start(); // again, after a stop()
        sounding_ = true;
        by_device_ = audio_ && audio_->takes_alert();
        if (!by_device_) return Bell::ring;
    }
    if (!by_device_) return Bell::quiet;
    return settle_bell(audio_->post(hertz));
}

Bell DeviceSpeaker::nosound()
{
    if (!sounding_) return Bell::quiet;
    sounding_ = false;
    if (!by_device_) return Bell::quiet;
    return settle_bell(audio_->post(0));
}

// A device that worked can still fail when it is opened again, or while it plays; that is found
// on the audio thread, a moment after the alert began, and the bell rings at the alert's next
// call.
Bell DeviceSpeaker::settle_bell(bool posted)
{
    if (posted) return Bell::quiet;
    by_device_ = false;
    return Bell::ring;
}

void DeviceSpeaker::stop()
{
    sounding_ = false;
    if (!thread_.joinable()) return;
    if (audio_->end()) {
        thread_.join();
        return;
    }
    // Held in the sound system: left to end on its own, and the sound system is not tried again.
    thread_.detach();
    audio_.reset();
}

std::unique_ptr<Speaker> open_speaker()
{
    // Where the build has no sound system, the bell too.
    SpeakerOptions options;
    if (tty::remote_session() || !options.system) return std::make_unique<BellSpeaker>();
    // PipeWire's client library logs its warnings to stderr; the user may still ask for them.
    setenv("PIPEWIRE_DEBUG", "0", 0);
    return std::make_unique<DeviceSpeaker>(std::move(options));
}

} // namespace console
