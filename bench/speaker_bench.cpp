// What the speaker costs: how long its child takes to try the device at the start, how soon a
// tone reaches the device after sound(), what the audio thread spends while silent, and the
// memory that the sound system and opening the device add.
//
//   speaker_bench          the machine's own "default" device
//   speaker_bench --null   ALSA's null device under the machine's own configuration, for a machine
//                          without sound; the figures then leave out the sound server
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "console/terminal/alsa.h"
#include "console/terminal/speaker.h"

using namespace std::chrono_literals;
using console::playback::Clock;
namespace fs = std::filesystem;

namespace {

std::atomic<Clock::rep> first_sound_at{0}; // when a block with sound in it was handed over
double longest_call_ms = 0;                // the longest any sound() or nosound() kept its caller
int rings = 0;                             // the bells rung in place of a tone
std::atomic<bool> armed{false};

void on_tap(std::span<const std::int16_t> block)
{
    if (!armed.load()) return;
    if (std::any_of(block.begin(), block.end(), [](std::int16_t s) { return s != 0; })) {
        first_sound_at = Clock::now().time_since_epoch().count();
        armed = false;
    }
}

template <class Call> void timed(Call call)
{
    const auto start = Clock::now();
    if (call() == console::Bell::ring) ++rings;
    const std::chrono::duration<double, std::milli> took = Clock::now() - start;
    longest_call_ms = std::max(longest_call_ms, took.count());
}

// Milliseconds from sound() to the first block with the tone in it; the alert then runs its course.
double onset_ms(console::Speaker& speaker)
{
    armed = true;
    const auto start = Clock::now();
    timed([&] { return speaker.sound(2500); });
    while (armed.load() && Clock::now() - start < 2s)
        std::this_thread::sleep_for(100us);
    const auto reached = Clock::time_point(Clock::duration(first_sound_at.load()));
    std::this_thread::sleep_until(start + 200ms);
    timed([&] { return speaker.sound(1500); });
    std::this_thread::sleep_until(start + 400ms);
    timed([&] { return speaker.nosound(); });
    if (armed.exchange(false)) return -1.0;
    return std::chrono::duration<double, std::milli>(reached - start).count();
}

long long status_kib(const char* field)
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + std::strlen(field));
    }
    return -1;
}

std::string audio_thread()
{
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == "speaker") return task.path().filename();
    }
    return {};
}

// Time on the CPU in nanoseconds, and voluntary context switches, of one thread.
struct ThreadCost {
    long long cpu_ns = -1;
    long long switches = -1;
};

ThreadCost cost_of(const std::string& thread)
{
    ThreadCost cost;
    const auto dir = fs::path("/proc/self/task") / thread;
    std::ifstream(dir / "schedstat") >> cost.cpu_ns;
    std::ifstream status(dir / "status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) cost.switches = std::atoll(&line[24]);
    }
    return cost;
}

std::string median_of(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    char text[96];
    std::snprintf(text, sizeof text, "median %.2f ms (min %.2f, max %.2f, %zu runs)",
                  values[values.size() / 2], values.front(), values.back(), values.size());
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    console::SpeakerOptions options;
    if (argc > 1 && std::strcmp(argv[1], "--null") == 0)
        options.system = console::alsa_sound_system("libasound.so.2", "null");
    options.tap = on_tap;
    const long long rss_before = status_kib("VmRSS:");
    const auto constructing = Clock::now();
    console::DeviceSpeaker speaker(options);
    const std::chrono::duration<double, std::milli> constructed = Clock::now() - constructing;
    // A child tries the device as the speaker is made, so that the first alert knows whether to
    // ring the bell.
    while (speaker.sound_device() == console::DeviceSpeaker::SoundDevice::unknown &&
           Clock::now() - constructing < 10s)
        std::this_thread::sleep_for(100us);
    const std::chrono::duration<double, std::milli> tried = Clock::now() - constructing;
    const long long rss_tried = status_kib("VmRSS:");

    const double first = onset_ms(speaker);
    if (speaker.sound_device() != console::DeviceSpeaker::SoundDevice::works || rings > 0 ||
        first < 0) {
        std::printf("no sound device could be opened: the bell would ring instead\n");
        return 1;
    }
    std::this_thread::sleep_for(300ms);

    std::vector<double> while_open;
    for (int i = 0; i < 5; ++i) {
        while_open.push_back(onset_ms(speaker));
        std::this_thread::sleep_for(300ms); // the program's pause after an invalid choice
    }

    const auto thread = audio_thread();
    const auto linger_start = cost_of(thread);
    std::this_thread::sleep_for(console::playback::linger + 200ms);
    const auto linger_end = cost_of(thread);
    const long long rss_closed = status_kib("VmRSS:");
    const long long peak_open = status_kib("VmHWM:");

    std::this_thread::sleep_for(10s);
    const auto silent_end = cost_of(thread);

    std::vector<double> after_close;
    for (int i = 0; i < 5; ++i) {
        after_close.push_back(onset_ms(speaker));
        std::this_thread::sleep_for(console::playback::linger + 300ms);
    }
    speaker.stop();

    std::printf("making the speaker (starts the child that tries the device, and the audio "
                "thread): %.3f ms\n",
                constructed.count());
    std::printf("the child's try of the device (alsa-lib loaded, the device opened and closed): "
                "%.2f ms after the speaker is made\n",
                tried.count());
    std::printf("longest sound() or nosound() call: %.3f ms\n", longest_call_ms);
    std::printf("onset, sound() to the first sample handed to the device:\n");
    std::printf("  first alert, the device opened by it: %.2f ms\n", first);
    std::printf("  later alert, device open (halted since the last): %s\n",
                median_of(while_open).c_str());
    std::printf("  later alert, device closed: %s\n", median_of(after_close).c_str());
    std::printf("  heard %lld ms after the call in every case (the lead kept in the device), "
                "plus the sound server's own latency\n",
                static_cast<long long>(console::playback::lead.count()));
    std::printf("audio thread while the device stays open a second after the alert (it "
                "closes then): "
                "%.2f ms CPU, %lld wake-ups\n",
                (linger_end.cpu_ns - linger_start.cpu_ns) / 1e6,
                linger_end.switches - linger_start.switches);
    std::printf("audio thread over 10 s of silence, device closed: %.3f ms CPU, %lld wake-ups\n",
                (silent_end.cpu_ns - linger_end.cpu_ns) / 1e6,
                silent_end.switches - linger_end.switches);
    std::printf("memory: RSS %lld KiB before the speaker, %lld KiB once it has tried the device, "
                "peak %lld KiB with the device open (+%lld KiB), %lld KiB once closed\n",
                rss_before, rss_tried, peak_open, peak_open - rss_before, rss_closed);
    return 0;
}
