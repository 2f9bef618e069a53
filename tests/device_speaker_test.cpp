// The speaker over a sound system of the test's own, through the one interface under it
// (sound_system.h): what any platform's sound system gets from the speaker, in every build,
// with ALSA or without.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "console/terminal/sound_system.h"
#include "console/terminal/speaker.h"
#include "tests/eventually.h"

namespace {

using namespace std::chrono_literals;
using console::Bell;
using console::DeviceSpeaker;
using console::SoundDevice;

using tests::eventually;

// A device that takes everything and counts the frames written to it.
class CountingPcm final : public console::playback::Pcm {
  public:
    explicit CountingPcm(std::shared_ptr<std::atomic<long>> written) : written_(std::move(written))
    {
    }
    std::int64_t room() override { return 1 << 20; }
    bool write(std::span<const std::int16_t> frames) override
    {
        *written_ += static_cast<long>(frames.size());
        return true;
    }
    bool restarted() override { return false; }
    std::int64_t queued() override { return 0; }
    void halt() override {}
    bool resume() override { return true; }

  private:
    std::shared_ptr<std::atomic<long>> written_;
};

// A sound system that loads or not, as told.
class TestSystem final : public console::SoundSystem {
  public:
    explicit TestSystem(bool loads) : loads_(loads) {}
    bool load() override { return loads_; }
    std::unique_ptr<console::playback::Pcm> open() override
    {
        return std::make_unique<CountingPcm>(written);
    }
    void release() override {}

    const std::shared_ptr<std::atomic<long>> written = std::make_shared<std::atomic<long>>(0);

  private:
    const bool loads_;
};

console::SpeakerOptions through(std::shared_ptr<TestSystem> system)
{
    console::SpeakerOptions options;
    options.system = std::move(system);
    return options;
}

TEST(DeviceSpeaker, ASystemThatWorksTakesTheAlertWithoutTheBell)
{
    const auto system = std::make_shared<TestSystem>(true);
    DeviceSpeaker speaker(through(system));
    ASSERT_TRUE(eventually([&] { return speaker.sound_device() == SoundDevice::works; }));
    EXPECT_EQ(speaker.sound(2500), Bell::quiet);
    EXPECT_EQ(speaker.sound(1500), Bell::quiet);
    EXPECT_TRUE(eventually([&] { return system->written->load() > 0; })) << "nothing written";
    EXPECT_EQ(speaker.nosound(), Bell::quiet);
    speaker.stop();
}

TEST(DeviceSpeaker, ASystemThatCannotLoadRingsTheBellOncePerAlert)
{
    DeviceSpeaker speaker(through(std::make_shared<TestSystem>(false)));
    ASSERT_TRUE(eventually([&] { return speaker.sound_device() == SoundDevice::fails; }));
    for (int alert = 0; alert < 2; ++alert) {
        EXPECT_EQ(speaker.sound(2500), Bell::ring) << "alert " << alert;
        EXPECT_EQ(speaker.sound(1500), Bell::quiet);
        EXPECT_EQ(speaker.nosound(), Bell::quiet);
    }
}

} // namespace
