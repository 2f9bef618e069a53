// What is typed reaches the program as the user meant it, on the real binary in a
// pseudo-terminal: Ctrl+C and the other ways out behind a paste, escape sequences inside a
// paste, the 8-bit control characters, and Ctrl+C where the terminal is not the program's
// controlling terminal.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>

#include "harness.h"
#include "terminal_checks.h"

using namespace std::chrono_literals;
using e2e::Clock;
using e2e::Options;
using e2e::Session;

namespace {

// Keys not on the main menu, each answered with the notice and the alert, which together take
// 0.7 s: worked through one by one, such a paste would keep the program for hours.
std::string refused_keys(std::size_t n)
{
    return std::string(n, 'x');
}

// The program with hang-ups ignored (nohup): the end of the terminal shows only as a failed
// read.
Options ignoring_hang_ups()
{
    Options options;
    options.program = "/bin/sh";
    options.args = {"-c", "trap '' HUP; exec \"$0\"", UNITMENU_BINARY};
    return options;
}

struct AfterAPaste {
    const char* name;
    Options options;
    std::size_t keys;
    void (*end)(Session&);
    int status;
    bool terminal_remains;
};

// Typed after the paste, whose keys the program has not worked through yet: the kernel makes
// Ctrl+C and Ctrl+\ signals as it takes them in, and sees a hang-up as it reads, so the program
// reads ahead of the keys it works through, as far as 16 MiB.
TEST(BehindAPaste, CtrlCCtrlBackslashAndAHangUpEndTheProgramAtOnce)
{
    const AfterAPaste cases[] = {
        {"Ctrl+C after 30 000 refused keys",
         {},
         30'000,
         [](Session& s) { s.send("\x03"); },
         128 + SIGINT,
         true},
        {"Ctrl+\\ after 30 000 refused keys",
         {},
         30'000,
         [](Session& s) { s.send("\x1c"); },
         128 + SIGQUIT,
         true},
        {"Ctrl+C after 16 MiB of refused keys",
         {},
         std::size_t{16} << 20,
         [](Session& s) { s.send("\x03"); },
         128 + SIGINT,
         true},
        {"a hang-up, ignored, after 30 000 refused keys", ignoring_hang_ups(), 30'000,
         [](Session& s) { s.close_master(); }, 128 + SIGHUP, false},
    };
    e2e::no_core_files();
    for (const AfterAPaste& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(c.options);
        ASSERT_TRUE(e2e::shows_main_menu(s)) << s.dump();
        const std::string keys = refused_keys(c.keys);
        ASSERT_EQ(e2e::paste(s, keys, 2min), keys.size()) << "the terminal took no more";
        const auto typed = Clock::now();
        c.end(s);
        EXPECT_EQ(s.wait_exit(5s), c.status) << "the queued keys are being worked through";
        EXPECT_LT(Clock::now() - typed, 3s);
        EXPECT_TRUE(e2e::processes_left_by(s.pid()).empty());
        if (c.terminal_remains) {
            EXPECT_TRUE(e2e::left_as_before(s));
        }
    }
}

// Focus reports, colour replies (OSC) and SS3 sequences that are no key, between menu keys in
// a paste: however the reads cut them, and however long the program takes to reach them, none
// is typed. The paste's first key is refused: its alert is the only one. Alerts are the bell
// here (a remote session), so that each can be counted.
TEST(BehindAPaste, SequencesInsideALargePasteAreNeverTyped)
{
    Options options;
    options.env = {{"SSH_CONNECTION", "192.0.2.1 50000 192.0.2.2 22"}};
    Session s(options);
    ASSERT_TRUE(e2e::shows_main_menu(s)) << s.dump();
    const char* between[] = {"\x1b[I", "\x1b]11;rgb:1a1a/1a1a/1a1a\x1b\\", "\x1bOz", "\x1b[O",
                             "\x1b]10;rgb:ffff/ffff/ffff\a"};
    std::string paste = "0";
    for (std::size_t i = 0; i < 20'000; ++i)
        paste += std::string("1") + between[i % 5] + "3" + between[(i + 2) % 5];
    ASSERT_EQ(e2e::paste(s, paste, 2min), paste.size());
    ASSERT_TRUE(e2e::shows(s, e2e::main_menu, 60s));
    EXPECT_TRUE(s.wait_quiet(1s, 30s));
    EXPECT_EQ(s.bells(), 1) << "keys typed out of the sequences";
    EXPECT_TRUE(e2e::shows(s, e2e::main_menu));
    s.send("4");
    EXPECT_EQ(s.wait_exit(5s), 0);
}

// The other side of the same wait: an Escape with nothing after it, at the end of a paste, is
// still the key Escape once the paste is worked through, here not on the menu: its alert
// follows the paste's first key's.
TEST(BehindAPaste, ALoneEscapeAtItsEndIsStillAKey)
{
    Options options;
    options.env = {{"SSH_CONNECTION", "192.0.2.1 50000 192.0.2.2 22"}};
    Session s(options);
    ASSERT_TRUE(e2e::shows_main_menu(s)) << s.dump();
    std::string paste = "0";
    for (std::size_t i = 0; i < 20'000; ++i)
        paste += "13";
    paste += "\x1b";
    ASSERT_EQ(e2e::paste(s, paste, 2min), paste.size());
    EXPECT_TRUE(s.wait_until([&] { return s.bells() == 2; }, 30s)) << s.bells() << " alerts";
    EXPECT_TRUE(e2e::shows(s, e2e::main_menu));
    s.send("4");
    EXPECT_EQ(s.wait_exit(5s), 0);
    EXPECT_EQ(s.bells(), 2);
}

// ---- The 8-bit controls ----------------------------------------------------------------

// In the Celsius entry, F2 in 8-bit CSI, a DCS string in 8 bits, and a control by itself, then
// 100 and Enter: the result is 100's, and the alerts are F2's, as in 7 bits (its two codes, 0
// and the scan code, each refused there). Typed, they would have entered 12 and 65 before the
// 100.
TEST(EightBitControls, AreNeverTypedInEitherEncoding)
{
    struct Case {
        const char* name;
        std::string locale;
        std::string_view bytes;
    };
    const Case cases[] = {
        {"in 7 bits", "C.UTF-8", "\x1b[12~\x1bP65\x1b\\"},
        {"as bytes, in UTF-8", "C.UTF-8",
         "\x9b"
         "12~\x90"
         "65\x9c\x85"},
        {"as characters, in UTF-8", "C.UTF-8",
         "\xc2\x9b"
         "12~\xc2\x90"
         "65\xc2\x9c\xc2\x85"},
        {"as bytes, in a locale of one byte a character", "C",
         "\x9b"
         "12~\x90"
         "65\x9c\x85"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options options;
        options.locale = c.locale;
        options.env = {{"SSH_CONNECTION", "192.0.2.1 50000 192.0.2.2 22"}}; // alerts as bells
        Session s(options);
        ASSERT_TRUE(e2e::shows_main_menu(s)) << s.dump();
        s.send("11");
        ASSERT_TRUE(e2e::shows(s, pages::celsius_entry));
        s.send(c.bytes);
        s.send("100\r");
        EXPECT_TRUE(
            s.wait_until([&] { return e2e::shows_text(s, pages::celsius_result_of_100); }, 10s))
            << s.dump();
        EXPECT_EQ(s.bells(), 2);
        EXPECT_TRUE(e2e::shows(s, e2e::temperature_menu, 10s));
        s.send("34");
        EXPECT_EQ(s.wait_exit(5s), 0);
    }
}

// ---- Sequences that arrive slowly --------------------------------------------------------

// Where each alert is the terminal's bell, so that every one shows: a remote session, or here a
// sound library whose every write fails (alerts then fall back to the bell), for LD_LIBRARY_PATH.
class BellsForAlerts {
  public:
    BellsForAlerts()
    {
        namespace fs = std::filesystem;
        fs::create_directories(dir_);
#if defined(FAILING_ALSA) // built without ALSA, every alert is the bell already
        fs::remove(dir_ / "libasound.so.2");
        fs::create_symlink(FAILING_ALSA, dir_ / "libasound.so.2");
#endif
    }
    BellsForAlerts(const BellsForAlerts&) = delete;
    BellsForAlerts& operator=(const BellsForAlerts&) = delete;
    ~BellsForAlerts()
    {
        std::filesystem::remove_all(dir_);
    }
    std::string library_path() const
    {
        return dir_.string();
    }

  private:
    const std::filesystem::path dir_ =
        std::filesystem::temp_directory_path() / ("unitmenu-bells-" + std::to_string(::getpid()));
};

// A sequence whose pieces arrive apart (a slow link, a terminal answering late) is whole while
// each piece comes in time, however long the whole takes, on this machine (whose wait after a
// lone Escape is the shortest) and over SSH alike. In the Celsius entry, then 100 and Enter:
// the result is 100's and no alert came. Typed, a sequence's tail would have entered its
// digits before the 100 and had its other bytes refused.
TEST(SlowSequences, AreWholeWhileEachPieceComesInTime)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t pieces;
        std::chrono::milliseconds apart;
    };
    const Case cases[] = {
        {"an OSC 8 link in four pieces 30 ms apart",
         "\x1b]8;id=1;http://example.com/unitmenu\x1b\\", 4, 30ms},
        {"a CSI of 200 bytes in ten pieces 10 ms apart", "\x1b[" + std::string(195, '1') + ";5D",
         10, 10ms},
    };
    const BellsForAlerts bells;
    const std::pair<const char*, std::pair<std::string, std::string>> places[] = {
        {"on this machine", {"LD_LIBRARY_PATH", bells.library_path()}},
        {"over SSH", {"SSH_CONNECTION", "192.0.2.1 50000 192.0.2.2 22"}},
    };
    for (const auto& [place, variable] : places) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + place);
            Options options;
            options.env = {variable};
            Session s(options);
            ASSERT_TRUE(e2e::shows_main_menu(s)) << s.dump();
            s.send("11");
            ASSERT_TRUE(e2e::shows(s, pages::celsius_entry));
            const std::size_t size = (c.bytes.size() + c.pieces - 1) / c.pieces;
            for (std::size_t from = 0; from < c.bytes.size(); from += size) {
                if (from > 0) std::this_thread::sleep_for(c.apart);
                s.send(std::string_view(c.bytes).substr(from, size));
            }
            s.send("100\r");
            EXPECT_TRUE(
                s.wait_until([&] { return e2e::shows_text(s, pages::celsius_result_of_100); }, 10s))
                << s.dump();
            EXPECT_TRUE(e2e::shows(s, e2e::temperature_menu, 10s));
            EXPECT_EQ(s.bells(), 0) << "keys typed out of the sequence";
            s.send("34");
            EXPECT_EQ(s.wait_exit(5s), 0);
        }
    }
}

// ---- Without a controlling terminal -----------------------------------------------------

// Started in a session of its own (setsid) on a terminal that is not its controlling
// terminal, the kernel sends the program no signal for Ctrl+C or Ctrl+\: it takes them itself
// and ends as their signals would, behind a paste too. Ctrl+Z, which nothing could continue,
// is a key not on the menu.
TEST(WithoutAControllingTerminal, CtrlCAndCtrlBackslashEndTheProgramAndCtrlZIsAKey)
{
    struct Case {
        const char* name;
        std::size_t refused_before;
        std::string_view typed;
        int status;
    };
    const Case cases[] = {
        {"Ctrl+C", 0, "\x03", 128 + SIGINT},
        {"Ctrl+\\", 0, "\x1c", 128 + SIGQUIT},
        {"Ctrl+C after 30 000 refused keys", 30'000, "\x03", 128 + SIGINT},
    };
    e2e::no_core_files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options options;
        options.controlling_terminal = false;
        Session s(options);
        ASSERT_TRUE(e2e::shows_main_menu(s)) << s.dump();
        const std::string keys = refused_keys(c.refused_before);
        ASSERT_EQ(e2e::paste(s, keys, 2min), keys.size());
        s.send(c.typed);
        EXPECT_EQ(s.wait_exit(5s), c.status);
        EXPECT_TRUE(e2e::processes_left_by(s.pid()).empty());
        EXPECT_TRUE(e2e::left_as_before(s));
    }

    Options options;
    options.controlling_terminal = false;
    options.env = {{"SSH_CONNECTION", "192.0.2.1 50000 192.0.2.2 22"}}; // alerts as bells
    Session s(options);
    ASSERT_TRUE(e2e::shows_main_menu(s)) << s.dump();
    s.send("\x1a");
    EXPECT_TRUE(s.wait_until([&] { return s.bells() == 1; }, 5s)) << "Ctrl+Z was not refused";
    EXPECT_TRUE(e2e::shows(s, e2e::main_menu));
    s.send("4");
    EXPECT_EQ(s.wait_exit(5s), 0);
    EXPECT_TRUE(e2e::left_as_before(s));
}

} // namespace
