// The alert's sound on the real binary in a pseudo-terminal, when the sound device is not what it
// seems: a fake sound library, found by alsa-lib's own name, stands in for the machine's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "harness.h"
#include "terminal_checks.h"

using namespace std::chrono_literals;
using e2e::Session;
namespace fs = std::filesystem;

namespace {

// A directory where libasound.so.2 is the fake, for LD_LIBRARY_PATH; removed with the test.
class FakeSoundLibrary : public ::testing::Test {
  protected:
    void SetUp() override
    {
#if !defined(FAILING_ALSA)
        GTEST_SKIP() << "built without ALSA: every alert is the bell";
#else
        fs::create_directories(dir_);
        fs::remove(dir_ / "libasound.so.2");
        fs::create_symlink(FAILING_ALSA, dir_ / "libasound.so.2");
#endif
    }
    void TearDown() override
    {
        fs::remove_all(dir_);
    }

    // Each open of the device, in whichever process of the program, is a line of this file.
    int opens() const
    {
        std::ifstream in(dir_ / "opens");
        int lines = 0;
        for (std::string line; std::getline(in, line);)
            ++lines;
        return lines;
    }

    e2e::Options options() const
    {
        e2e::Options o;
        o.env = {{"LD_LIBRARY_PATH", dir_.string()},
                 {"FAKE_ALSA_OPENS", (dir_ / "opens").string()}};
        return o;
    }

    const fs::path dir_ =
        fs::temp_directory_path() / ("unitmenu-failing-alsa-" + std::to_string(::getpid()));
};

// A device that opens and takes its settings but fails every write, even after its recovery
// says it has mended it: each alert falls back to the bell, and the next alert tries the device
// again.
TEST_F(FakeSoundLibrary, ADeviceWhoseWritesFailGivesEachAlertTheBell)
{
    Session s(options());
    ASSERT_TRUE(e2e::shows_main_menu(s)) << s.dump();
    // Tried once at the start, so that the first alert goes to the device.
    ASSERT_TRUE(s.wait_until([&] { return opens() == 1; }, 5s)) << opens() << " opens";
    for (int alert = 1; alert <= 2; ++alert) {
        SCOPED_TRACE("alert " + std::to_string(alert));
        s.send(alert == 1 ? "0" : "5"); // not on the menu
        EXPECT_TRUE(s.wait_until([&] { return s.bells() == alert; }, 5s)) << s.bells() << " bells";
        ASSERT_TRUE(s.wait_quiet(500ms, 5s));
        ASSERT_TRUE(e2e::shows_main_menu(s)) << s.dump();
        EXPECT_EQ(s.bells(), alert) << "one bell an alert";
        EXPECT_EQ(opens(), 1 + alert) << "the device opened afresh by each alert";
    }
    s.send("4");
    EXPECT_EQ(s.wait_exit(10s), 0) << s.dump();
    EXPECT_TRUE(e2e::left_as_before(s));
}

} // namespace
