// The speaker through real alsa-lib with no sound card: "default" is ALSA's file plugin over its
// null device, so every sample handed to the device ends up in a WAV file to be read back.
#include "console/terminal/alsa.h"
#include "console/terminal/speaker.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/wav.h"
#include "console/synth.h"
#include "tests/eventually.h"

using console::Bell;
using console::DeviceSpeaker;
using console::SpeakerOptions;
using console::playback::Clock;
using console::synth::fade_frames;
using console::synth::rate;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Samples = std::vector<std::int16_t>;

constexpr std::int64_t lead_frames = rate * console::playback::lead.count() / 1000;
// What the first write holds: the lead, but for the fade that the stream is written behind.
constexpr std::int64_t first_write_frames = lead_frames - fade_frames;

std::int64_t frames_in(Clock::duration span)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(span).count() * rate /
           1'000'000'000;
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t little_endian(const std::string& bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

struct Wav {
    int channels = 0;
    int rate = 0;
    int bits = 0;
    bool length_written = false; // the header was completed, as happens when the device closes
    Samples samples;
};

Wav read_wav(const fs::path& path)
{
    const auto bytes = read_file(path);
    Wav wav;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return wav;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const auto id = bytes.substr(at, 4);
        const auto size = little_endian(bytes, at + 4, 4);
        const auto body = at + 8;
        if (id == "fmt ") {
            wav.channels = static_cast<int>(little_endian(bytes, body + 2, 2));
            wav.rate = static_cast<int>(little_endian(bytes, body + 4, 4));
            wav.bits = static_cast<int>(little_endian(bytes, body + 14, 2));
        } else if (id == "data") {
            const auto present = bytes.size() - body;
            wav.length_written = size == present;
            wav.samples.resize(std::min<std::size_t>(size, present) / 2);
            for (std::size_t i = 0; i < wav.samples.size(); ++i)
                wav.samples[i] = static_cast<std::int16_t>(little_endian(bytes, body + 2 * i, 2));
            break;
        }
        at = body + size + (size & 1);
    }
    return wav;
}

using tests::eventually;

// The audio thread has tried the device, as it does when it starts.
bool device_known(const DeviceSpeaker& speaker)
{
    return eventually(
        [&] { return speaker.sound_device() != DeviceSpeaker::SoundDevice::unknown; });
}

// A count that a fake sound library keeps, once it is loaded.
int fake_count(const char* fake, const char* count)
{
    void* library = dlopen(fake, RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) return 0;
    const auto* counter = static_cast<const std::atomic<int>*>(dlsym(library, count));
    const int value = counter != nullptr ? counter->load() : 0;
    dlclose(library);
    return value;
}

// How many times the hung library's open has been called.
int hung_open_callers()
{
    return fake_count(HUNG_ALSA, "hung_open_callers");
}

// alsa-lib reads its configuration once; a test that brings its own makes it read it again. The
// library is only there once a speaker has loaded it.
void forget_alsa_config()
{
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) return;
    using FreeGlobal = int (*)();
    if (auto free_global =
            reinterpret_cast<FreeGlobal>(dlsym(library, "snd_config_update_free_global")))
        free_global();
    dlclose(library);
}

// Whether alsa-lib is mapped into this process.
bool alsa_loaded()
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find("/libasound.so") != std::string::npos) return true;
    }
    return false;
}

// Whether this process holds the file open: the file plugin keeps it open as long as the device.
bool holds_open(const fs::path& file)
{
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd", error)) {
        if (fs::read_symlink(fd.path(), error) == file) return true;
    }
    return false;
}

// The ids of this process's threads.
std::set<std::string> threads()
{
    std::set<std::string> ids;
    for (const auto& task : fs::directory_iterator("/proc/self/task"))
        ids.insert(task.path().filename());
    return ids;
}

// The threads started since it was made: made before a speaker, the speaker's audio thread. Found
// so, not by the thread's name, which a system without a call to name threads cannot give it.
class ThreadsSince {
  public:
    std::vector<std::string> started() const
    {
        const auto now = threads();
        std::vector<std::string> ids;
        std::set_difference(now.begin(), now.end(), before_.begin(), before_.end(),
                            std::back_inserter(ids));
        return ids;
    }

  private:
    // A sanitizer's runtime may start a thread of its own with the process's first (the thread
    // sanitizer does): one made and ended first, so that the runtime's is not taken for the
    // speaker's.
    static bool runtime_threads_started()
    {
        static const bool started = [] {
            std::thread([] {}).join();
            return true;
        }();
        return started;
    }

    bool settled_ = runtime_threads_started();
    std::set<std::string> before_ = threads();
};

// A line of a thread's status in /proc, after its label.
std::string thread_status(const std::string& thread, const std::string& label)
{
    std::ifstream in("/proc/self/task/" + thread + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(label, 0) == 0) return line.substr(label.size());
    }
    return {};
}

long voluntary_switches(const std::string& thread)
{
    return std::stol(thread_status(thread, "voluntary_ctxt_switches:"));
}

bool blocks(const std::string& thread, int signal)
{
    const auto mask = std::stoull(thread_status(thread, "SigBlk:"), nullptr, 16);
    return (mask >> (signal - 1) & 1) != 0;
}

// Everything written to fd 2 while it lives.
class StderrCapture {
  public:
    explicit StderrCapture(const fs::path& file) : file_(file)
    {
        saved_ = dup(2);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~StderrCapture() { restore(); }
    std::string text()
    {
        restore();
        return read_file(file_);
    }

  private:
    void restore()
    {
        if (saved_ < 0) return;
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    fs::path file_;
    int saved_ = -1;
};

// A clock that moves only when told, for calls at exact times and for watching the pacing.
class FakeClock {
  public:
    Clock::time_point now() const { return Clock::time_point(Clock::duration(ticks_.load())); }
    void advance(Clock::duration by) { ticks_ += by.count(); }

  private:
    std::atomic<Clock::rep> ticks_{Clock::duration(1000s).count()};
};

// An ALSA configuration of its own, in a directory of its own, for one test.
class SoundSystem : public ::testing::Test {
  protected:
    void SetUp() override
    {
        char name[] = "/tmp/speaker_test.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        wav_ = dir_ / "out.wav";
        file_config_ = "pcm.null { type null }\n"
                       "pcm.!default {\n"
                       "  type file\n"
                       "  slave.pcm \"null\"\n"
                       "  file \"" +
                       wav_.string() +
                       "\"\n"
                       "  format \"wav\"\n"
                       "}\n";
        use_config(file_config_);
    }

    void TearDown() override
    {
        forget_alsa_config();
        unsetenv("ALSA_CONFIG_PATH");
        fs::remove_all(dir_);
    }

    // Replaces the whole of alsa.conf: nothing but what is written here exists.
    void use_config(const std::string& text)
    {
        const auto path = dir_ / ("asound" + std::to_string(++configs_) + ".conf");
        std::ofstream(path) << text;
        setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    }

    SpeakerOptions fake_time()
    {
        SpeakerOptions options;
        options.now = [this] { return clock_.now(); };
        options.tap = [this](std::span<const std::int16_t> block) {
            written_ += static_cast<std::int64_t>(block.size());
        };
        return options;
    }

    bool written_reaches(std::int64_t frames)
    {
        return eventually([&] { return written_.load() >= frames; });
    }

    fs::path dir_;
    fs::path wav_;
    std::string file_config_; // "default" writes to wav_
    int configs_ = 0;
    FakeClock clock_;
    std::atomic<std::int64_t> written_{0};
    // Rings as the terminal rings its bell, when the speaker says so.
    void bell(Bell bell) { rings_ += bell == Bell::ring ? 1 : 0; }
    int rings_ = 0;
};

// When a call was made: between these two times.
struct Moment {
    Clock::time_point before, after;
};

template <class Call> Moment timed(Call call)
{
    Moment at;
    at.before = Clock::now();
    call();
    at.after = Clock::now();
    return at;
}

// Frames from one call to the next, at least and at most, and a little slack for rounding.
struct Span {
    std::int64_t least, most;
};

Span between(const Moment& from, const Moment& to)
{
    return {frames_in(to.before - from.after) - 1, frames_in(to.after - from.before) + 1};
}

// The alert as the program sounds it, with the program's own waits between the calls.
struct AlertTimes {
    Moment high, low, off;
};

AlertTimes sound_alert(console::Speaker& speaker, int& rings)
{
    const auto bell = [&](Bell bell) { rings += bell == Bell::ring ? 1 : 0; };
    AlertTimes at;
    at.high = timed([&] { bell(speaker.sound(2500)); });
    std::this_thread::sleep_for(200ms);
    at.low = timed([&] { bell(speaker.sound(1500)); });
    std::this_thread::sleep_for(200ms);
    at.off = timed([&] { bell(speaker.nosound()); });
    return at;
}

} // namespace

// An alert sounded with the program's own waits, as captured, and as handed to the device.
struct Played {
    AlertTimes at;
    Wav wav;
    Samples handed;
};

// Each tone sounds from its call to the next, its fades included, to within a millisecond: found
// from the zero crossings of what reached the device.
TEST_F(SoundSystem, AlertIsTwoTonesEachAsLongAsTheProgramWaited)
{
    StderrCapture stderr_text(dir_ / "stderr");
    const auto play = [this] {
        Played played;
        std::atomic<std::int64_t> handed{0};
        SpeakerOptions options;
        options.tap = [&](std::span<const std::int16_t> block) {
            played.handed.insert(played.handed.end(), block.begin(), block.end());
            handed += static_cast<std::int64_t>(block.size());
        };
        DeviceSpeaker speaker(options);
        EXPECT_TRUE(device_known(speaker));
        played.at = sound_alert(speaker, rings_);
        // Everything has reached the device once it is closed, a second after the alert,
        // however late the audio thread runs; before anything is handed it is not yet open.
        EXPECT_TRUE(eventually([&] { return handed.load() > 0 && !holds_open(wav_); }, 10s))
            << "the device was not closed after the alert";
        speaker.stop(); // the thread joined: what it handed over is ours to read
        played.wav = read_wav(wav_);
        return played;
    };
    const auto played = play();

    EXPECT_EQ(stderr_text.text(), "");
    EXPECT_EQ(rings_, 0);
    const auto& wav = played.wav;
    ASSERT_EQ(wav.channels, 1);
    ASSERT_EQ(wav.rate, 48000);
    ASSERT_EQ(wav.bits, 16);
    EXPECT_TRUE(wav.length_written);
    EXPECT_TRUE(wav.samples == played.handed) << "the capture is what was handed over";

    const auto tones = bench::tones_in(wav.samples, rate);
    std::string found = std::to_string(wav.samples.size()) + " samples:";
    for (const auto& tone : tones)
        found += " " + std::to_string(tone.hertz) + " Hz from " + std::to_string(tone.start) +
                 " for " + std::to_string(tone.length) + ";";
    SCOPED_TRACE(found);
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_NEAR(tones[0].hertz, 2500, 25);
    EXPECT_NEAR(tones[1].hertz, 1500, 15);
    constexpr double millisecond = rate / 1000.0;
    const Span called[] = {between(played.at.high, played.at.low),
                           between(played.at.low, played.at.off)};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_GE(tones[i].length, static_cast<double>(called[i].least) - millisecond) << i;
        EXPECT_LE(tones[i].length, static_cast<double>(called[i].most) + millisecond) << i;
        // The program's waits are 200 ms, which a busy machine can only lengthen.
        EXPECT_GE(tones[i].length, 9600 - 480) << i;
    }
}

// With calls at exact times the device gets exactly the samples of the alert, whatever the blocks
// the audio thread happened to write in: the first tone begins a lead into the stream. (Where the
// calls land when the device opens late: schedule_test.)
TEST_F(SoundSystem, CallsLandOnTheExactSamplesOfTheirTimes)
{
    StderrCapture stderr_text(dir_ / "stderr");
    DeviceSpeaker speaker(fake_time());
    ASSERT_TRUE(device_known(speaker));
    bell(speaker.sound(2500));
    ASSERT_TRUE(written_reaches(first_write_frames));
    clock_.advance(200ms);
    bell(speaker.sound(1500));
    clock_.advance(200ms);
    bell(speaker.nosound());
    clock_.advance(300ms);
    ASSERT_TRUE(written_reaches(first_write_frames + frames_in(700ms)));
    speaker.stop();

    const auto samples = read_wav(wav_).samples;
    EXPECT_EQ(static_cast<std::int64_t>(samples.size()), first_write_frames + frames_in(700ms))
        << "written up to the clock";
    console::synth::ToneStream expected;
    expected.schedule(lead_frames, 2500);
    expected.schedule(lead_frames + 9600, 1500);
    expected.schedule(lead_frames + 2 * 9600, 0);
    Samples wanted(samples.size());
    expected.render(wanted);
    EXPECT_EQ(samples, wanted);
    EXPECT_EQ(stderr_text.text(), "");
}

TEST_F(SoundSystem, ClosesTheDeviceASecondAfterTheLastToneAndThenSleeps)
{
    const ThreadsSince since;
    DeviceSpeaker speaker(fake_time());
    ASSERT_TRUE(device_known(speaker));
    EXPECT_EQ(speaker.sound_device(), DeviceSpeaker::SoundDevice::works);
    EXPECT_TRUE(eventually([&] { return !holds_open(wav_); }))
        << "tried at the start and closed again";
    bell(speaker.sound(2500));
    ASSERT_TRUE(written_reaches(first_write_frames));
    clock_.advance(200ms);
    bell(speaker.nosound());
    clock_.advance(500ms);
    ASSERT_TRUE(written_reaches(first_write_frames + frames_in(700ms)));
    EXPECT_TRUE(holds_open(wav_)) << "half a second after the tone";

    clock_.advance(700ms);
    ASSERT_TRUE(eventually([&] { return !holds_open(wav_); })) << "closed after a second";
    EXPECT_TRUE(read_wav(wav_).length_written);

    const auto audio = since.started();
    ASSERT_EQ(audio.size(), 1u) << "the audio thread";
    const long switches = voluntary_switches(audio[0]);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(voluntary_switches(audio[0]), switches) << "no wake-ups while closed";

    bell(speaker.sound(1500));
    EXPECT_TRUE(eventually([&] { return holds_open(wav_); })) << "opened again by the next tone";
    speaker.stop();
}

// Ctrl+C, a resize or a hang-up is for the program's thread to handle, whatever the audio thread
// is doing; a fault in the audio thread must still reach the program's crash handling.
TEST_F(SoundSystem, TheAudioThreadLeavesSignalsToTheProgram)
{
    const ThreadsSince since;
    DeviceSpeaker speaker;
    const auto audio = since.started();
    ASSERT_EQ(audio.size(), 1u) << "the audio thread";
    // A new thread starts with every signal blocked until it takes up the mask it was given.
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        EXPECT_TRUE(eventually([&] { return !blocks(audio[0], signal); })) << strsignal(signal);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT, SIGPIPE})
        EXPECT_TRUE(blocks(audio[0], signal)) << strsignal(signal);
    EXPECT_FALSE(blocks(std::to_string(getpid()), SIGINT)) << "the program's own mask is kept";
}

// A fault on the audio thread, a stack overflow among them, must still run the program's crash
// handler, which needs a stack of its own on that thread. Looked at from the thread itself, where
// it hands a block to the device.
TEST_F(SoundSystem, TheAudioThreadHasAnAlternateSignalStack)
{
    std::atomic<int> alternate{-1}; // unknown yet
    SpeakerOptions options = fake_time();
    options.tap = [&](std::span<const std::int16_t>) {
        stack_t now{};
        sigaltstack(nullptr, &now);
        alternate = (now.ss_flags & SS_DISABLE) == 0 && now.ss_size >= std::size_t{16384} ? 1 : 0;
    };
    DeviceSpeaker speaker(options);
    ASSERT_TRUE(device_known(speaker));
    bell(speaker.sound(2500));
    ASSERT_TRUE(eventually([&] { return alternate.load() >= 0; }));
    EXPECT_EQ(alternate.load(), 1);
    speaker.stop();
}

TEST_F(SoundSystem, StopSilencesAtOnceAndEndsTheThread)
{
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<DeviceSpeaker>&)> end;
    };
    const Case cases[] = {
        {"stop", [](auto& speaker) { speaker->stop(); }},
        {"destructor", [](auto& speaker) { speaker.reset(); }},
    };
    for (const auto& c : cases) {
        written_ = 0;
        const ThreadsSince since;
        auto speaker = std::make_unique<DeviceSpeaker>(fake_time());
        ASSERT_EQ(since.started().size(), 1u) << c.name << ": the audio thread";
        ASSERT_TRUE(device_known(*speaker)) << c.name;
        bell(speaker->sound(2500));
        ASSERT_TRUE(written_reaches(first_write_frames)) << c.name;
        ASSERT_TRUE(holds_open(wav_)) << c.name;
        c.end(speaker);
        EXPECT_FALSE(holds_open(wav_)) << c.name << ": device closed on return";
        EXPECT_TRUE(since.started().empty()) << c.name << ": thread ended";
    }
}

TEST_F(SoundSystem, SoundsAgainAfterStop)
{
    DeviceSpeaker speaker(fake_time());
    ASSERT_TRUE(device_known(speaker));
    bell(speaker.sound(2500));
    ASSERT_TRUE(written_reaches(first_write_frames));
    speaker.stop();
    written_ = 0;
    bell(speaker.sound(1500));
    EXPECT_TRUE(written_reaches(first_write_frames));
    speaker.stop();
    EXPECT_EQ(rings_, 0);
}

TEST_F(SoundSystem, WithoutADeviceEachAlertRingsTheBellOnce)
{
    struct Case {
        const char* why;
        std::string config;
        const char* library;
    };
    const Case cases[] = {
        {"no default at all", "pcm.null { type null }\n", "libasound.so.2"},
        {"a card that is not there", "pcm.!default { type hw card 7 }\n", "libasound.so.2"},
        {"a plugin over nothing", "pcm.!default { type file slave.pcm \"nowhere\" }\n",
         "libasound.so.2"},
        {"no alsa-lib", file_config_, "libasound.so.0-not-installed"},
        {"a library without alsa-lib's functions", file_config_, "libm.so.6"},
    };
    for (const auto& c : cases) {
        forget_alsa_config();
        use_config(c.config);
        rings_ = 0;
        StderrCapture stderr_text(dir_ / "stderr");
        SpeakerOptions options;
        options.system = console::alsa_sound_system(c.library);
        DeviceSpeaker speaker(options);
        ASSERT_TRUE(device_known(speaker)) << c.why;
        for (int alert = 1; alert <= 2; ++alert) {
            bell(speaker.sound(2500));
            EXPECT_EQ(rings_, alert) << c.why << ": with the alert's start";
            bell(speaker.sound(1500));
            bell(speaker.nosound());
            EXPECT_EQ(rings_, alert) << c.why;
        }
        speaker.stop();
        EXPECT_EQ(stderr_text.text(), "") << c.why;
        EXPECT_FALSE(fs::exists(wav_)) << c.why;
    }
}

// The program's start never waits for the sound system, and its memory holds none of it before
// the first tone: the device is tried in a child process as the speaker is made, and alsa-lib is
// loaded here by the audio thread at the first tone. Watched in a process of its own, where no
// other test has loaded it yet.
TEST_F(SoundSystem, TheSoundSystemIsLoadedByTheAudioThreadAtTheFirstTone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool at_start = alsa_loaded();
            DeviceSpeaker speaker(fake_time());
            const bool known = device_known(speaker);
            const bool once_known = alsa_loaded();
            bell(speaker.sound(2500));
            const bool sounded = written_reaches(first_write_frames);
            const bool with_the_tone = alsa_loaded();
            speaker.stop();
            fs::remove_all(dir_);
            std::fprintf(stderr,
                         "at start %d, known %d, once known %d, sounded %d, with the tone %d\n",
                         at_start, known, once_known, sounded, with_the_tone);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "at start 0, known 1, once known 0, sounded 1, with the tone 1");
}

// A device that worked when the speaker was made but fails when an alert opens it is found on the
// audio thread, a moment after the alert began: that alert rings at its first call after that
// (its first, if the thread was quick enough), later ones at their start.
TEST_F(SoundSystem, ADeviceThatFailsLaterRingsTheBellFromTheAlertsNextCall)
{
    DeviceSpeaker speaker;
    ASSERT_TRUE(device_known(speaker));
    ASSERT_EQ(speaker.sound_device(), DeviceSpeaker::SoundDevice::works);
    ASSERT_TRUE(eventually([&] { return !holds_open(wav_); }));
    forget_alsa_config();
    use_config("pcm.null { type null }\n");
    bell(speaker.sound(2500));
    ASSERT_TRUE(
        eventually([&] { return speaker.sound_device() == DeviceSpeaker::SoundDevice::fails; }));
    bell(speaker.sound(1500));
    EXPECT_EQ(rings_, 1) << "once, at the latest at the call after the failure";
    bell(speaker.nosound());
    bell(speaker.sound(2500));
    EXPECT_EQ(rings_, 2) << "the next alert, at its start";
    bell(speaker.nosound());
    EXPECT_EQ(rings_, 2);
}

// A device that opens but fails every write, however well its recovery goes, is silent: each
// alert through it falls back to the bell at its next call, once the write has failed again after
// a recovery, and the next alert tries the device afresh.
TEST_F(SoundSystem, ADeviceWhoseWritesFailRingsTheBellAndIsTriedAfreshAtTheNextAlert)
{
    SpeakerOptions options;
    options.system = console::alsa_sound_system(FAILING_ALSA);
    DeviceSpeaker speaker(options);
    ASSERT_TRUE(device_known(speaker));
    ASSERT_EQ(speaker.sound_device(), DeviceSpeaker::SoundDevice::works) << "it opens";
    const int opens = fake_count(FAILING_ALSA, "failing_writes_opens");
    const int writes = fake_count(FAILING_ALSA, "failing_writes_writes");
    for (int alert = 1; alert <= 3; ++alert) {
        SCOPED_TRACE("alert " + std::to_string(alert));
        EXPECT_EQ(speaker.sound(2500), Bell::quiet) << "through the device, which works so far";
        ASSERT_TRUE(eventually(
            [&] { return speaker.sound_device() == DeviceSpeaker::SoundDevice::faltered; }));
        EXPECT_EQ(fake_count(FAILING_ALSA, "failing_writes_opens"), opens + alert)
            << "opened afresh";
        EXPECT_EQ(fake_count(FAILING_ALSA, "failing_writes_writes"), writes + 2 * alert)
            << "a write, and one more after the recovery";
        EXPECT_EQ(speaker.sound(1500), Bell::ring) << "the bell at the alert's next call";
        EXPECT_EQ(speaker.nosound(), Bell::quiet) << "and only once";
    }
    speaker.stop();
}

// A sound server that never answers holds whatever opens the device for good: the child that
// tries it as the speaker is made, or the audio thread at an alert. The way out (stop, the
// destructor, or the static destructors of exit) waits for neither: the child is killed, the
// thread left. With the child held the device is not known to work, so the alerts ring the bell.
// Each in a process of its own, since a thread stays held; an alarm ends one that waits.
TEST_F(SoundSystem, AHungSoundServerNeverHoldsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Where {
        const char* name;
        bool threads_only; // the open hangs on the audio thread alone, else everywhere
        bool rings;
    };
    const Where wheres[] = {
        {"the child that tries the device", false, true},
        // Known to work, and not failed yet: the alert is the device's.
        {"the audio thread at the first tone", true, false},
    };
    struct Case {
        const char* name;
        void (*end)(std::unique_ptr<DeviceSpeaker>&);
    };
    const Case cases[] = {
        {"stop", [](auto& speaker) { speaker->stop(); }},
        {"stop then the destructor",
         [](auto& speaker) {
             speaker->stop();
             speaker.reset();
         }},
        {"the destructor", [](auto& speaker) { speaker.reset(); }},
        {"the static destructors of exit",
         [](auto& speaker) {
             static std::unique_ptr<DeviceSpeaker> kept;
             kept = std::move(speaker);
         }},
    };
    const auto opens = dir_ / "opens";
    for (const auto& where : wheres) {
        for (const auto& c : cases) {
            EXPECT_EXIT(
                {
                    alarm(20);
                    setenv("FAKE_ALSA_OPENS", opens.c_str(), 1);
                    if (where.threads_only) setenv("FAKE_ALSA_HANG_IN_THREADS", "1", 1);
                    SpeakerOptions options;
                    options.system = console::alsa_sound_system(HUNG_ALSA);
                    auto speaker = std::make_unique<DeviceSpeaker>(options);
                    // Tried, and where the child's open answers, known to work.
                    const bool tried = eventually([&] {
                        return fs::exists(opens) &&
                               (!where.threads_only ||
                                speaker->sound_device() == DeviceSpeaker::SoundDevice::works);
                    });
                    bell(speaker->sound(2500));
                    const bool held =
                        !where.threads_only || eventually([] { return hung_open_callers() == 1; });
                    bell(speaker->sound(1500));
                    bell(speaker->nosound());
                    const auto start = std::chrono::steady_clock::now();
                    c.end(speaker);
                    // Held since the speaker was made: at most the rest of the second an open
                    // has.
                    const bool prompt = std::chrono::steady_clock::now() - start < 3s;
                    fs::remove_all(dir_);
                    std::fprintf(stderr, "tried %d, held %d, rang %d, prompt %d\n", tried, held,
                                 rings_, prompt);
                    std::exit(0);
                },
                ::testing::ExitedWithCode(0),
                std::string("tried 1, held 1, rang ") + (where.rings ? "1" : "0") + ", prompt 1")
                << where.name << ", " << c.name;
        }
    }
}

// The machine's sound device is not where a remote user sits.
TEST_F(SoundSystem, RemoteSessionsUseTheBellFromTheStart)
{
    for (const char* variable : {"SSH_CONNECTION", "SSH_TTY"}) {
        setenv(variable, "remote", 1);
        rings_ = 0;
        auto speaker = console::open_speaker();
        bell(speaker->sound(2500));
        EXPECT_EQ(rings_, 1) << variable;
        bell(speaker->sound(1500));
        bell(speaker->nosound());
        bell(speaker->sound(2500));
        EXPECT_EQ(rings_, 2) << variable;
        speaker->stop();
        unsetenv(variable);
        EXPECT_FALSE(fs::exists(wav_)) << variable << ": no device opened";
    }
}

TEST_F(SoundSystem, LocalSessionsUseTheDevice)
{
    unsetenv("SSH_CONNECTION");
    unsetenv("SSH_TTY");
    auto speaker = console::open_speaker();
    auto* alsa = dynamic_cast<DeviceSpeaker*>(speaker.get());
    ASSERT_NE(alsa, nullptr);
    ASSERT_TRUE(device_known(*alsa));
    bell(speaker->sound(2500));
    EXPECT_TRUE(eventually([&] { return holds_open(wav_); }));
    speaker->stop();
    EXPECT_EQ(rings_, 0);
}
