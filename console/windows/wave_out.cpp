#include "console/windows/wave_out.h"

#include <windows.h>
// winmm's header needs the types of windows.h before it.
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "console/playback.h"
#include "console/synth.h"

namespace console::windows {
namespace {

using playback::Call;
using playback::Clock;
using playback::Step;

constexpr std::int64_t buffer_frames =
    std::int64_t{synth::rate} * playback::buffer_microseconds / 1'000'000;
// How long stop() waits for the thread: a driver that does not answer is left behind.
constexpr DWORD stop_wait_ms = 1000;

// A waveOut device as the schedule's PCM: blocks queued with waveOutWrite, the position read
// back to know what is still to be heard.
class WaveOutPcm final : public playback::Pcm {
  public:
    static std::unique_ptr<WaveOutPcm> open()
    {
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 1;
        format.nSamplesPerSec = synth::rate;
        format.wBitsPerSample = 16;
        format.nBlockAlign = 2;
        format.nAvgBytesPerSec = synth::rate * 2;
        HWAVEOUT device = nullptr;
        if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
            return nullptr;
        return std::unique_ptr<WaveOutPcm>(new WaveOutPcm(device));
    }

    ~WaveOutPcm() override
    {
        waveOutReset(device_);
        for (Block& block : blocks_)
            if (block.header.dwFlags & WHDR_PREPARED)
                waveOutUnprepareHeader(device_, &block.header, sizeof block.header);
        waveOutClose(device_);
    }

    std::int64_t room() override
    {
        if (failed_) return -1;
        return std::max<std::int64_t>(buffer_frames - queued(), 0);
    }

    bool write(std::span<const std::int16_t> frames) override
    {
        Block* block = free_block();
        if (block == nullptr || frames.empty()) return !failed_;
        block->samples.assign(frames.begin(), frames.end());
        WAVEHDR& header = block->header;
        if (header.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(device_, &header, sizeof header);
        header = WAVEHDR{};
        header.lpData = reinterpret_cast<LPSTR>(block->samples.data());
        header.dwBufferLength = static_cast<DWORD>(frames.size() * sizeof(std::int16_t));
        if (waveOutPrepareHeader(device_, &header, sizeof header) != MMSYSERR_NOERROR ||
            waveOutWrite(device_, &header, sizeof header) != MMSYSERR_NOERROR) {
            failed_ = true;
            return false;
        }
        written_ += static_cast<std::int64_t>(frames.size());
        return true;
    }

    // waveOut plays each block when it comes, after a gap if it ran dry: nothing is lost, so
    // nothing is skipped. (Wine's null sink takes every block at once, and would look dry.)
    bool restarted() override { return false; }

    std::int64_t queued() override
    {
        MMTIME position{};
        position.wType = TIME_SAMPLES;
        if (waveOutGetPosition(device_, &position, sizeof position) != MMSYSERR_NOERROR ||
            position.wType != TIME_SAMPLES)
            return 0;
        return std::max<std::int64_t>(written_ - position.u.sample, 0);
    }

    // Nothing to stop: waveOut goes quiet by itself once it has played every block, and a
    // reset here would drop the end of the last tone still on its way.
    void halt() override {}
    bool resume() override { return !failed_; }

  private:
    struct Block {
        WAVEHDR header{};
        std::vector<std::int16_t> samples;
    };

    explicit WaveOutPcm(HWAVEOUT device) : device_(device) {}

    // A block the device has given back, or a new one: each write is a block of its own.
    Block* free_block()
    {
        for (Block& block : blocks_)
            if (!(block.header.dwFlags & WHDR_PREPARED) || (block.header.dwFlags & WHDR_DONE))
                return &block;
        return &blocks_.emplace_back();
    }

    HWAVEOUT device_;
    std::deque<Block> blocks_; // a deque: the device holds the blocks' addresses
    std::int64_t written_ = 0;
    bool failed_ = false;
};

// The program's calls go to the audio thread through a list and an event; the thread sleeps on
// the event until the schedule's next step or the next call.
class WaveOutSpeaker final : public Speaker {
  public:
    WaveOutSpeaker() : wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~WaveOutSpeaker() override
    {
        stop();
        CloseHandle(wake_);
    }

    // The thread starts at once, to have the device ready before the first tone.
    void start() { thread_ = CreateThread(nullptr, 0, &WaveOutSpeaker::run, this, 0, nullptr); }

    void sound(int hertz) override { call(std::clamp(hertz, 0, synth::highest_hertz)); }
    void nosound() override { call(0); }

    void stop() override
    {
        if (thread_ == nullptr) return;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        SetEvent(wake_);
        // Past the bound the thread is left as it is: the process ends around it.
        if (WaitForSingleObject(thread_, stop_wait_ms) == WAIT_OBJECT_0) CloseHandle(thread_);
        thread_ = nullptr;
    }

  private:
    void call(int hertz)
    {
        if (device_failed_) {
            if (hertz > 0 && !rang_) MessageBeep(MB_OK);
            rang_ = hertz > 0;
            return;
        }
        {
            std::lock_guard lock(mutex_);
            calls_.push_back({Clock::now(), hertz});
        }
        SetEvent(wake_);
    }

    static DWORD WINAPI run(void* self)
    {
        static_cast<WaveOutSpeaker*>(self)->serve();
        return 0;
    }

    // Each stretch of tones on a device opened for it, closed after the linger. The first is
    // opened ahead, so that the first alert does not wait for the driver to load.
    void serve()
    {
        auto pcm = WaveOutPcm::open();
        while (pcm && !stopped()) {
            std::vector<Call> calls = take_calls();
            if (calls.empty()) {
                WaitForSingleObject(wake_, INFINITE);
                continue;
            }
            playback::Playback schedule(Clock::now(), calls.front().at);
            for (;;) {
                const Step step = schedule.step(*pcm, calls, Clock::now(), nullptr);
                if (step.then != Step::Then::wait || stopped()) break;
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(step.wake - Clock::now());
                if (left.count() > 0) WaitForSingleObject(wake_, static_cast<DWORD>(left.count()));
                calls = take_calls();
            }
            pcm.reset();
            while (!stopped() && (calls = take_calls()).empty())
                WaitForSingleObject(wake_, INFINITE);
            if (stopped()) return;
            put_back(std::move(calls));
            pcm = WaveOutPcm::open();
        }
        if (!pcm) device_failed_ = true;
    }

    void put_back(std::vector<Call> calls)
    {
        std::lock_guard lock(mutex_);
        calls_.insert(calls_.begin(), calls.begin(), calls.end());
    }

    std::vector<Call> take_calls()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(calls_, {});
    }

    bool stopped()
    {
        std::lock_guard lock(mutex_);
        return stopping_;
    }

    HANDLE wake_;
    HANDLE thread_ = nullptr;
    std::mutex mutex_;
    std::vector<Call> calls_;
    bool stopping_ = false;
    std::atomic<bool> device_failed_ = false;
    bool rang_ = false;
};

} // namespace

std::unique_ptr<Speaker> open_speaker()
{
    auto speaker = std::make_unique<WaveOutSpeaker>();
    speaker->start();
    return speaker;
}

} // namespace console::windows
