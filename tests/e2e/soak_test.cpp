// The real program under floods of keys in an 80x25 terminal: a thousand round trips typed
// ahead in one burst, and a burst of random bytes ended by SIGTERM.
#include "harness.h"
#include "terminal_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

using namespace std::chrono_literals;
using e2e::Session;

namespace {

const std::string& notice = pages::notice.text;

// What a sanitizer says when it finds a fault: the program's own screens never say it. The
// program's standard error is the terminal, so a report lands on the screen and in raw().
::testing::AssertionResult no_sanitizer_report(const Session& s)
{
    for (const char* word : {"Sanitizer", "runtime error"}) {
        const auto at = s.raw().find(word);
        if (at != std::string::npos)
            return ::testing::AssertionFailure() << s.raw().substr(at > 200 ? at - 200 : 0, 2000);
    }
    return ::testing::AssertionSuccess();
}

// The sound system's default device as a file that takes every sample and plays nothing: the
// program's audio thread then runs through every alert, alongside the program's own thread,
// whether or not the machine has a sound card.
class SoundToFile {
  public:
    SoundToFile()
    {
        char name[] = "/tmp/e2e_soak.XXXXXX";
        if (mkdtemp(name) != nullptr) dir_ = name;
        std::ofstream(dir_ / "asound.conf")
            << "pcm.null { type null }\n"
               "pcm.!default { type file slave.pcm \"null\" file \""
            << (dir_ / "sound.wav").string() << "\" format \"wav\" }\n";
    }
    ~SoundToFile() { std::filesystem::remove_all(dir_); }
    SoundToFile(const SoundToFile&) = delete;
    SoundToFile& operator=(const SoundToFile&) = delete;

    e2e::Options options() const
    {
        e2e::Options o;
        o.env = {{"ALSA_CONFIG_PATH", (dir_ / "asound.conf").string()}};
        return o;
    }
    // Whether the audio thread wrote any sound.
    bool played() const
    {
        std::error_code error;
        return std::filesystem::file_size(dir_ / "sound.wav", error) > 44; // past the header
    }

  private:
    std::filesystem::path dir_;
};

bool main_menu_waits(const Session& s)
{
    const pages::Page& menu = pages::main_menu;
    return e2e::shows_text(s, menu.title()) && e2e::shows_text(s, menu.prompt()) &&
           s.cursor() == e2e::Position{menu.cursor.col, menu.cursor.row};
}

// '1' opens the temperature menu, '3' there leads back: a thousand times, typed before the
// program has drawn the first of them. Not one key may be lost or taken twice, or the keys
// after it would land in another menu.
TEST(Soak, AThousandRoundTripsTypedAheadLeaveTheMainMenuWorking)
{
    Session s;
    ASSERT_TRUE(s.wait_until([&] { return main_menu_waits(s); }, 5s)) << s.dump();
    const auto from = s.raw().size();
    std::string trips;
    for (int i = 0; i < 1000; ++i)
        trips += "13";
    s.send(trips);
    ASSERT_TRUE(s.wait_quiet(500ms, 60s)) << "still drawing after a minute";
    ASSERT_TRUE(main_menu_waits(s)) << s.dump();
    EXPECT_EQ(s.raw().find(notice, from), std::string::npos) << "a key was taken as another";
    s.send("2");
    const pages::Text& title = pages::measurement_menu.title();
    EXPECT_TRUE(s.wait_for_text(title.row, title.col, title.text, 5s)) << s.dump();
    EXPECT_TRUE(no_sanitizer_report(s));
}

// Random bytes for two seconds, then SIGTERM: the program ends with 128 + 15 at once, however
// many keys and alerts it still had queued, and leaves the terminal as it found it with nothing
// of it left running.
TEST(Soak, ARandomBurstEndedBySigtermLeavesTheTerminalAsItWas)
{
    SoundToFile sound;
    Session s(sound.options());
    ASSERT_TRUE(s.wait_until([&] { return main_menu_waits(s); }, 5s)) << s.dump();
    // Keys that would end or stop the program before SIGTERM does: those that raise signals,
    // and '4', which ends it from the main menu.
    const termios modes = s.modes();
    const unsigned char ending_keys[] = {modes.c_cc[VINTR], modes.c_cc[VQUIT], modes.c_cc[VSUSP],
                                         '4'};
    std::mt19937 random(20240521);
    std::uniform_int_distribution<int> byte(0, 255);

    // Two seconds of keys in bursts of 64, with at most a megabyte in all.
    constexpr std::size_t most = 1 << 20;
    const auto until = e2e::Clock::now() + 2s;
    std::size_t sent = 0;
    std::string chunk;
    while (e2e::Clock::now() < until && sent < most) {
        chunk.clear();
        while (chunk.size() < 64) {
            const auto b = static_cast<unsigned char>(byte(random));
            if (std::find(std::begin(ending_keys), std::end(ending_keys), b) ==
                std::end(ending_keys))
                chunk += static_cast<char>(b);
        }
        s.send(chunk);
        sent += chunk.size();
        s.pump(5ms);
    }
    ASSERT_FALSE(s.wait_exit(0s)) << "the program ended before SIGTERM";

    const pid_t pid = s.pid();
    s.signal(SIGTERM);
    ASSERT_EQ(s.wait_exit(5s), 128 + SIGTERM) << "after " << sent << " bytes";
    EXPECT_TRUE(e2e::same_modes(s.modes(), s.modes_at_start()))
        << "modes left: " << e2e::describe(s.modes())
        << "\nmodes before: " << e2e::describe(s.modes_at_start());
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_EQ(s.pen().bg, e2e::Colour{}) << "colours not reset";
    // Nothing of the program is left: not the process, nor anything that holds the terminal.
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_TRUE(s.wait_until([&] { return s.hung_up(); }, 2s)) << "the terminal is still held";
    EXPECT_TRUE(no_sanitizer_report(s));
    EXPECT_TRUE(sound.played()) << "the alerts did not reach the audio thread";
}

} // namespace
