// unitmenu.exe, the Windows build, as a user meets it, run by wine in a pseudo-terminal: wine's
// console host draws the console's cells as escape sequences, read back cell by cell through
// the same emulator as the terminal's tests. The prefix is made by scripts/windows (WINEPREFIX).
//
// What wine 8 does that Windows does not, and that no test here leans on: it takes the VT mode
// but does no VT processing of output, keeping the sequences as characters that it hands on
// to the terminal (the program finds so and draws for it: the page in the PC's exact 24-bit
// colours, as on a Windows console that takes the sequences); it sends no resize events, sets
// no ENHANCED_KEY flag, gives Esc alone at once with no character, takes Ctrl+C only as a
// control event, and ends a process with the low byte of its exit code as the status (so
// STATUS_CONTROL_C_EXIT, 0xC000013A, is seen as 0x3A). What depends on those is checked by
// the native unit tests of the key table and the frames.
#include "harness.h"
#include "terminal_checks.h"
#include "wav.h"
#include "wine.h"

#include <gtest/gtest.h>

#include <termios.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using e2e::Clock;
using e2e::Position;
using e2e::Session;

namespace {

using pages::Page;

// The program under wine in a pseudo-terminal in raw mode but for Ctrl+C. Wine 8's console
// host leaves the terminal's modes as it finds them: in the kernel's default modes the terminal
// itself would echo the keys and turn Enter into a line feed (Ctrl+Enter to the console). Ctrl+C
// reaches the program only as the SIGINT that wine turns into the console's control event.
struct WineSession : Session {
    explicit WineSession(const e2e::Options& options) : Session(options)
    {
        termios modes = this->modes();
        ::cfmakeraw(&modes);
        modes.c_lflag |= ISIG;
        ::tcsetattr(master_fd(), TCSANOW, &modes);
    }
};

// The sound's samples a second, mono, 16 bits.
constexpr std::uintmax_t synth_rate = 48000;

// The low byte of STATUS_CONTROL_C_EXIT, as wine hands it on.
constexpr int control_c_status = 0xC000013A & 0xFF;

// A directory of the test's own for ALSA's configuration and what it captures. Wine's audio
// goes through alsa-lib: with no sound card here, to ALSA's null device, or through the file
// plugin into a WAV, never to the terminal as alsa-lib's complaints.
class SoundDirectory {
  public:
    SoundDirectory()
    {
        char name[] = "/tmp/e2e_windows.XXXXXX";
        if (mkdtemp(name) != nullptr) dir_ = name;
        std::ofstream(dir_ / "null.conf") << "pcm.!default { type null }\n";
        std::ofstream(dir_ / "file.conf") << "pcm.null { type null }\n"
                                             "pcm.!default { type file slave.pcm \"null\" file \""
                                          << wav().string() << "\" format \"wav\" }\n";
    }
    ~SoundDirectory() { std::filesystem::remove_all(dir_); }
    SoundDirectory(const SoundDirectory&) = delete;
    SoundDirectory& operator=(const SoundDirectory&) = delete;

    std::filesystem::path config(bool captured) const
    {
        return dir_ / (captured ? "file.conf" : "null.conf");
    }
    std::filesystem::path wav() const { return dir_ / "sound.wav"; }

  private:
    std::filesystem::path dir_;
};

class Windows : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // What the tests need besides themselves; scripts/windows makes all three.
        if (!std::filesystem::exists(e2e::wine_program))
            GTEST_SKIP() << "no " << e2e::wine_program << " (scripts/deps windows installs it)";
        if (std::getenv("WINEPREFIX") == nullptr)
            GTEST_SKIP() << "no WINEPREFIX: scripts/windows makes the prefix and runs these";
        if (!std::filesystem::exists(UNITMENU_WINDOWS_EXE))
            GTEST_SKIP() << "no " << UNITMENU_WINDOWS_EXE << " (scripts/windows builds it)";
    }

    // unitmenu.exe under wine in a terminal of that size.
    e2e::Options wine(int cols = 80, int rows = 25, bool sound_captured = false) const
    {
        e2e::Options o = e2e::under_wine(UNITMENU_WINDOWS_EXE);
        o.cols = cols;
        o.rows = rows;
        o.altscreen = true; // as every terminal that wine runs in has it
        o.env.push_back({"ALSA_CONFIG_PATH", sound_.config(sound_captured).string()});
        return o;
    }

    SoundDirectory sound_;
};

// What keeps the screen from showing the page: its texts, each cell in the page's colours (ink
// only where a text stands), and the cursor after the last text while the program runs.
std::string differences(const Session& s, const Page& page, bool running = true)
{
    std::ostringstream out;
    out << e2e::page_differences(s, page, e2e::rgb_colour);
    const auto fg = e2e::rgb_colour(page.fg());
    for (const pages::Text& t : page.texts)
        for (int col = t.col; col < t.col + static_cast<int>(t.text.size()); ++col)
            if (s.cell(col, t.row).ch != U' ' && s.cell(col, t.row).fg != fg)
                out << "col " << col << " row " << t.row << ": fg " << s.cell(col, t.row).fg
                    << "\n";
    const Position cursor{page.cursor.col, page.cursor.row};
    if (running && s.cursor() != cursor) out << "cursor at " << s.cursor() << "\n";
    return out.str();
}

::testing::AssertionResult shown(Session& s, const Page& page, e2e::Duration timeout = 10s,
                                 bool running = true)
{
    const auto why = [&] { return differences(s, page, running); };
    if (s.wait_until([&] { return why().empty(); }, timeout)) return ::testing::AssertionSuccess();
    const std::string& raw = s.raw();
    return ::testing::AssertionFailure()
           << "the " << page.name << " is not shown:\n"
           << why() << s.dump() << "the last output: "
           << ::testing::PrintToString(
                  raw.substr(raw.size() - std::min<std::size_t>(raw.size(), 400)));
}

double milliseconds(e2e::Duration span)
{
    return std::chrono::duration<double, std::milli>(span).count();
}

TEST_F(Windows, EveryPageInItsColoursWithTheCursorAfterItsPrompt)
{
    for (const Page* page : pages::all) {
        if (page == &pages::end_page) continue;
        SCOPED_TRACE(page->name);
        WineSession s(wine());
        ASSERT_TRUE(shown(s, pages::main_menu));
        s.send(page->keys);
        EXPECT_TRUE(shown(s, *page));
    }
}

// Each menu's way back, and a conversion's way back to its menu after the result.
TEST_F(Windows, EachPageLeadsWhereItShould)
{
    struct Case {
        const Page& from;
        const char* keys;
        const Page& to;
    };
    const Case cases[] = {
        {pages::temperature_menu, "3", pages::main_menu},
        {pages::measurement_menu, "3", pages::main_menu},
        {pages::distance_menu, "3", pages::main_menu},
        {pages::celsius_entry, "100\r", pages::temperature_menu},
        {pages::inch_entry, "2\r", pages::measurement_menu},
        {pages::mile_entry, "5\r", pages::distance_menu},
    };
    WineSession s(wine());
    ASSERT_TRUE(shown(s, pages::main_menu));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.name);
        s.send(c.from.keys);
        ASSERT_TRUE(shown(s, c.from));
        s.send(c.keys);
        ASSERT_TRUE(shown(s, c.to));
        if (&c.to != &pages::main_menu) {
            s.send("3");
            ASSERT_TRUE(shown(s, pages::main_menu));
        }
    }
}

TEST_F(Windows, TheResultOfAConversion)
{
    WineSession s(wine());
    ASSERT_TRUE(shown(s, pages::main_menu));
    s.send("11100\r");
    EXPECT_TRUE(shown(s, pages::celsius_entry.with(" with the result",
                                                   {{58, 12, "100"}, pages::celsius_result_of_100},
                                                   {78, 13})));
}

// Keys without a character come as 0 and then the scan code, each a choice of its own: F1 is
// refused twice, the second time echoed as 59, ';'. A character outside ASCII is its code page
// 437 code, refused and echoed as the PC's glyph; so is Escape, 27.
TEST_F(Windows, KeysAsThePcGivesThem)
{
    struct Case {
        const char* name;
        std::function<void(Session&)> press;
        const char* echoed; // the last code, as the refused choice shows it
        std::size_t notices;
    };
    const Case cases[] = {
        {"F1", [](Session& s) { s.press(e2e::Key::F1); }, ";", 2},
        {"Up", [](Session& s) { s.press(e2e::Key::Up); }, "H", 2},
        {"Left", [](Session& s) { s.press(e2e::Key::Left); }, "K", 2},
        {"é", [](Session& s) { s.type(U'é'); }, "é", 1},
        // Wine gives Escape as its virtual key alone, without the character.
        {"Escape", [](Session& s) { s.send("\x1b"); }, "←", 1},
    };
    const auto& prompt = pages::main_menu.cursor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WineSession s(wine());
        ASSERT_TRUE(shown(s, pages::main_menu));
        const auto from = s.raw().size();
        c.press(s);
        EXPECT_TRUE(s.wait_until(
            [&] {
                return s.text(prompt.row, prompt.col, 1) == c.echoed &&
                       e2e::shows_text(s, pages::notice);
            },
            10s))
            << s.dump();
        EXPECT_TRUE(shown(s, pages::main_menu));
        s.wait_quiet(1s, 10s);
        std::size_t notices = 0;
        for (auto at = s.raw().find(pages::notice.text, from); at != std::string::npos;
             at = s.raw().find(pages::notice.text, at + 1))
            ++notices;
        EXPECT_EQ(notices, c.notices);
    }
}

// Alt+N is the PC's 0 then 49: the notice for the 0, then the temperature menu for the '1'.
TEST_F(Windows, AltNIsTheNoticeThenTheTemperatureMenu)
{
    WineSession s(wine());
    ASSERT_TRUE(shown(s, pages::main_menu));
    const auto from = s.raw().size();
    s.type(U'n', e2e::alt);
    ASSERT_TRUE(shown(s, pages::temperature_menu));
    const auto notice = s.raw().find(pages::notice.text, from);
    ASSERT_NE(notice, std::string::npos) << "no notice for the 0";
    EXPECT_LT(notice, s.raw().find(pages::temperature_menu.title().text, from));
}

// The title the program sets when it waits for a key before its console closes, as wine's
// console hands it on to the terminal.
constexpr std::string_view closing_title =
    "\x1b]0;unitmenu has ended: press a key to close this window\x07";

// Key 4 where the program is alone in its console (wine makes one for each program it starts
// from a terminal): the title asks for a key before the console closes; the key ends it.
std::optional<int> end_with_key_four(Session& s)
{
    const auto from = s.raw().size();
    s.send("4");
    if (!s.wait_until([&] { return s.raw().find(closing_title, from) != std::string::npos; }, 10s))
        return std::nullopt;
    s.send(" ");
    return s.wait_exit(10s);
}

// The moment the screen first shows what is asked.
std::optional<Clock::time_point> moment(Session& s, const std::function<bool()>& shows)
{
    if (!s.wait_until(shows, 10s)) return std::nullopt;
    return Clock::now();
}

// The notice stays 700 ms (the alert, then a pause) before the menu is drawn again; a result
// stays 2000 ms. Both read as the screen changes, with margins that a busy machine's late
// wake-ups and late screen reads cannot break, yet that keep the two apart and each well above
// a frame; windows_bench has the figures.
TEST_F(Windows, TheNoticeAndTheResultStayAsLongAsOnThePc)
{
    WineSession s(wine());
    ASSERT_TRUE(shown(s, pages::main_menu));
    const auto shows_notice = [&] { return e2e::shows_text(s, pages::notice); };
    s.send("5");
    const auto notice = moment(s, shows_notice);
    const auto repaint = moment(s, [&] { return !shows_notice(); });
    ASSERT_TRUE(notice && repaint);
    EXPECT_GE(milliseconds(*repaint - *notice), 400);
    EXPECT_LE(milliseconds(*repaint - *notice), 1600);
    EXPECT_TRUE(shown(s, pages::main_menu));

    const pages::Text result = pages::celsius_result_of_100;
    s.send("11100\r");
    const auto shows_result = [&] { return e2e::shows_text(s, result); };
    const auto shown_at = moment(s, shows_result);
    const auto gone_at = moment(s, [&] { return !shows_result(); });
    ASSERT_TRUE(shown_at && gone_at);
    EXPECT_GE(milliseconds(*gone_at - *shown_at), 1700);
    EXPECT_LE(milliseconds(*gone_at - *shown_at), 3500);
    EXPECT_TRUE(shown(s, pages::temperature_menu));
}

// The console's input mode in a line of console_state's, and two of its bits.
unsigned long input_mode(const std::string& state)
{
    const auto at = state.find("input ");
    return at == std::string::npos ? 0 : std::stoul(state.substr(at + 6), nullptr, 16);
}
constexpr unsigned long quick_edit_mode = 0x40, extended_flags = 0x80;

// The MinGW binutils' resource compiler, which also reads an .exe's resources back.
constexpr const char* windres = "/usr/bin/x86_64-w64-mingw32-windres";
constexpr const char* objdump = "/usr/bin/x86_64-w64-mingw32-objdump";

// What a command prints on its standard output.
std::string output_of(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// A file's name as a Windows program under wine takes it: on drive Z:, the root.
std::string windows_path(const std::filesystem::path& path)
{
    std::string name = "Z:" + path.string();
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

// Key 4 and Ctrl+C leave the console as the program found it: its input and output modes, its
// cursor, its buffer, its colours (as console_state.exe, which runs the program in the same
// console, reads them before and after), with the exit code a Windows user sees. Closing the
// window, log-off and Ctrl+Break take the same way out, but wine has no way to send them: a
// terminal that closes ends every process on it with SIGHUP.
TEST_F(Windows, EveryWayOutLeavesTheConsoleAsItWas)
{
    struct Case {
        const char* name;
        std::function<void(Session&)> end;
        const char* status;
    };
    const Case cases[] = {
        {"key 4", [](Session& s) { s.send("4"); }, "0"},
        {"Ctrl+C", [](Session& s) { s.send("\x03"); }, "c000013a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = sound_.wav().parent_path() / "state.txt";
        std::filesystem::remove(file);
        e2e::Options o = wine();
        o.args = {CONSOLE_STATE_EXE, windows_path(file), windows_path(UNITMENU_WINDOWS_EXE)};
        WineSession s(o);
        ASSERT_TRUE(shown(s, pages::main_menu));
        // Under wine a key typed in the first second after the page, with a second program on
        // the console, is sometimes lost (alone the program takes every key at once).
        std::this_thread::sleep_for(1500ms);
        c.end(s);
        ASSERT_TRUE(s.wait_exit(10s)) << s.dump();
        std::ifstream in(file);
        std::string before, status, after, during;
        ASSERT_TRUE(std::getline(in, before) && std::getline(in, status) &&
                    std::getline(in, after) && std::getline(in, during))
            << "console_state wrote no state";
        EXPECT_EQ(status, std::string("status ") + c.status);
        EXPECT_EQ(after.substr(after.find(' ')), before.substr(before.find(' ')));
        // Quick-edit is off while the program runs, and was on before (wine's default), so
        // that putting it back is seen.
        const unsigned long input_before = input_mode(before), input_during = input_mode(during);
        EXPECT_TRUE(input_before & quick_edit_mode) << before;
        EXPECT_FALSE(input_during & quick_edit_mode) << during;
        EXPECT_TRUE(input_during & extended_flags) << during;
    }
}

// Alone in its console, the program leaves the last page and says in the title that a key
// closes the console; the page waits, untouched, and that key ends the program with status 0.
// With another program in the console (console_state, above), it ends at key 4.
TEST_F(Windows, KeyFourEndsWithStatusZeroAndTheLastPageLeft)
{
    WineSession s(wine());
    ASSERT_TRUE(shown(s, pages::main_menu));
    const auto from = s.raw().size();
    s.send("4");
    ASSERT_TRUE(
        s.wait_until([&] { return s.raw().find(closing_title, from) != std::string::npos; }, 10s))
        << s.dump();
    EXPECT_TRUE(shown(s, pages::end_page, 0s, false));
    EXPECT_FALSE(s.wait_exit(500ms)) << "ended before the key";
    s.send(" ");
    ASSERT_EQ(s.wait_exit(10s), 0) << s.dump();
    EXPECT_TRUE(shown(s, pages::end_page, 0s, false));
    EXPECT_TRUE(s.cursor_visible());
}

TEST_F(Windows, CtrlCEndsWithTheStatusOfCtrlCAndTheConsolePutBack)
{
    WineSession s(wine());
    ASSERT_TRUE(shown(s, pages::main_menu));
    s.send("1");
    ASSERT_TRUE(shown(s, pages::temperature_menu));
    s.send("\x03");
    ASSERT_EQ(s.wait_exit(10s), control_c_status) << s.dump();
    EXPECT_TRUE(shown(s, pages::temperature_menu, 0s, false)) << "the page stays";
    EXPECT_TRUE(s.cursor_visible());
}

// A window of 24 rows shows the page's rows 2-25, its row 1 being blank (the harness reads
// the screen by the page's rows); a smaller one the notice of the size it needs, and keys wait.
TEST_F(Windows, WindowsOfOtherSizes)
{
    {
        WineSession s(wine(80, 24));
        EXPECT_TRUE(shown(s, pages::main_menu))
            << "the page's rows 2-25, as the harness reads them";
        EXPECT_EQ(end_with_key_four(s), 0);
    }
    {
        WineSession s(wine(60, 20));
        ASSERT_TRUE(s.wait_until(
            [&] { return s.dump().find("needs a console window of 80x25") != std::string::npos; },
            10s))
            << s.dump();
        EXPECT_NE(s.dump().find("60x20"), std::string::npos) << s.dump();
        s.send("4");
        EXPECT_FALSE(s.wait_exit(1s)) << "a key is held while the page cannot be seen";
        // Ctrl+C there: the notice, on the alternate screen, goes with it; the screen is as it
        // was before the program, the cursor shown at the start of a line.
        s.send("\x03");
        ASSERT_EQ(s.wait_exit(10s), control_c_status) << s.dump();
        EXPECT_TRUE(s.cursor_visible());
        EXPECT_EQ(s.dump().find("needs a console window"), std::string::npos) << s.dump();
        EXPECT_EQ(s.cursor().col, 1) << s.dump();
    }
}

// Windows' default window, 120x30, full of earlier output: while the program runs the window
// shows nothing but the page, at its top-left (on the alternate screen); at the end the last
// page stands alone on the window, the earlier output scrolled up above it, and the cursor
// below the page's text.
TEST_F(Windows, ABigWindowShowsNothingButThePage)
{
    e2e::Options o = wine(120, 30);
    o.args = {"-c", "for i in $(seq 40); do echo earlier output $i; done; exec \"$0\" \"$1\"",
              o.program, UNITMENU_WINDOWS_EXE};
    o.program = "/bin/sh";
    WineSession s(o);
    ASSERT_TRUE(shown(s, pages::main_menu)) << s.dump();
    EXPECT_TRUE(s.altscreen_active());
    s.send("1");
    ASSERT_TRUE(shown(s, pages::temperature_menu)) << s.dump();
    s.send("3");
    ASSERT_TRUE(shown(s, pages::main_menu)) << s.dump();
    ASSERT_EQ(end_with_key_four(s), 0) << s.dump();
    EXPECT_FALSE(s.altscreen_active());
    EXPECT_TRUE(shown(s, pages::end_page, 0s, false)) << s.dump();
    EXPECT_EQ(s.dump().find("earlier output"), std::string::npos) << s.dump();
    EXPECT_EQ(s.cursor().col, 1);
}

// The console window made smaller, then larger again, while the program runs (by
// window_sizer.exe in the same console, as wine's console does not follow the terminal's
// size): the notice of the size it needs, then the page again, each seen without a key, as
// the program looks at the window's size itself (no event comes for either); windows_bench
// has how soon.
TEST_F(Windows, AShrinkDuringTheRun)
{
    const auto file = sound_.wav().parent_path() / "size.txt";
    e2e::Options o = wine();
    o.args = {WINDOW_SIZER_EXE, windows_path(file), windows_path(UNITMENU_WINDOWS_EXE)};
    WineSession s(o);
    ASSERT_TRUE(shown(s, pages::main_menu));
    const auto set_size = [&](const char* size) {
        const auto part = file.string() + ".part";
        std::ofstream(part) << size << "\n";
        std::filesystem::rename(part, file);
    };
    set_size("60 20");
    const auto shows_notice = [&] {
        const std::string shows = s.dump();
        return shows.find("needs a console window of 80x25") != std::string::npos &&
               shows.find("60x20.") != std::string::npos;
    };
    EXPECT_TRUE(s.wait_until(shows_notice, 10s)) << s.dump();
    set_size("80 25");
    EXPECT_TRUE(shown(s, pages::main_menu)) << s.dump();
    s.send("4");
    EXPECT_EQ(s.wait_exit(10s), 0) << s.dump();
}

TEST_F(Windows, RefusesToStartWithoutAConsole)
{
    const auto run = e2e::run_without_terminal(wine(), "4", 30s);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("unitmenu: standard input and output must be a console"),
              std::string::npos)
        << run.err;
}

// The alert through winmm's waveOut, which wine plays through alsa-lib: captured by ALSA's
// file plugin, it is 2500 Hz then 1500 Hz, 200 ms each. Wine's sink does not keep to real time,
// so the samples are checked, not when they came.
TEST_F(Windows, TheAlertIsTwoTones)
{
    {
        WineSession s(wine(80, 25, true));
        ASSERT_TRUE(shown(s, pages::main_menu));
        const auto bytes = [&] {
            std::error_code error;
            const auto size = std::filesystem::file_size(sound_.wav(), error);
            return error ? std::uintmax_t{0} : size;
        };
        s.send("5");
        ASSERT_TRUE(shown(s, pages::refusing(pages::main_menu, "5")));
        ASSERT_TRUE(shown(s, pages::main_menu));
        // The two tones written, however long wine's driver takes on a busy machine.
        EXPECT_TRUE(s.wait_until([&] { return bytes() >= 2 * 2 * synth_rate / 5; }, 20s));
        ASSERT_EQ(end_with_key_four(s), 0);
    }
    const auto sound = bench::read_wav(sound_.wav().string());
    ASSERT_TRUE(sound) << "nothing was played";
    const auto tones = bench::tones_in(sound->samples, sound->rate);
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_NEAR(tones[0].hertz, 2500, 5);
    EXPECT_NEAR(tones[1].hertz, 1500, 5);
    // Each as long as the program waited between its calls: never less than 200 ms, more where
    // a busy machine wakes the program late (windows_bench has the figures).
    for (const auto& tone : tones) {
        const double ms = tone.length / sound->rate * 1000;
        EXPECT_GE(ms, 199.5) << tone.hertz << " Hz";
        EXPECT_LE(ms, 600) << tone.hertz << " Hz";
    }
}

// What Explorer shows of unitmenu.exe (its icon, and the Details tab's version), as the MinGW
// windres reads its resources back.
TEST(WindowsExe, CarriesItsIconAndVersion)
{
    if (!std::filesystem::exists(UNITMENU_WINDOWS_EXE))
        GTEST_SKIP() << "no " << UNITMENU_WINDOWS_EXE << " (scripts/windows builds it)";
    if (!std::filesystem::exists(windres))
        GTEST_SKIP() << "no " << windres << " (scripts/deps windows installs it)";
    const std::string rc = output_of(std::string(windres) + " -i " UNITMENU_WINDOWS_EXE " -O rc");
    // The group of three images, 16, 32 and 48 pixels, in 32 bits.
    EXPECT_NE(rc.find("RT_GROUP_ICON"), std::string::npos) << "no icon";
    for (const char* size : {"\\020\\020", "\\040\\040", "\\060\\060"})
        EXPECT_NE(rc.find(std::string("\"") + size + "\\000\\000\", 1, 32"), std::string::npos)
            << size;
    const std::string version = UNITMENU_VERSION;
    std::string numbers;
    for (char c : version + ".0")
        numbers += c == '.' ? std::string(", ") : std::string(1, c);
    const std::string lines[] = {
        "FILEVERSION " + numbers,
        "VALUE \"ProductName\", \"unitmenu\"",
        "VALUE \"ProductVersion\", \"" + version + "\"",
        "VALUE \"FileVersion\", \"" + version + "\"",
        std::string("VALUE \"FileDescription\", \"unitmenu: "),
        std::string("MIT License"),
    };
    for (const std::string& line : lines)
        EXPECT_NE(rc.find(line), std::string::npos)
            << line << "\n"
            << rc.substr(std::min(rc.find("VERSIONINFO"), rc.size()));
}

// The .zip (scripts/windows --zip makes it) holds the .exe stripped of its debug sections, the
// Windows README and the licence, with Windows' line ends, in a folder of the package's name.
TEST(WindowsZip, HoldsTheStrippedExeAndItsTexts)
{
    const std::filesystem::path exe = UNITMENU_WINDOWS_EXE;
    const std::string folder = "unitmenu-" UNITMENU_VERSION "-windows-x86_64";
    const std::filesystem::path zip = exe.parent_path() / (folder + ".zip");
    if (!std::filesystem::exists(zip)) GTEST_SKIP() << "no " << zip << " (scripts/windows --zip)";
    if (!std::filesystem::exists(objdump))
        GTEST_SKIP() << "no " << objdump << " (scripts/deps windows installs it)";
    char dir[] = "/tmp/e2e_zip.XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    // Python's own zipfile: the listing, and the files taken out.
    const std::string names =
        output_of("python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                  "print(\"\\n\".join(sorted(z.namelist()))); z.extractall(sys.argv[2])' " +
                  zip.string() + " " + dir);
    EXPECT_EQ(names, folder + "/LICENSE\n" + folder + "/README-Windows.txt\n" + folder +
                         "/unitmenu.exe\n");
    const std::filesystem::path in = std::filesystem::path(dir) / folder;
    const std::string sections =
        output_of(std::string(objdump) + " -h " + (in / "unitmenu.exe").string());
    EXPECT_NE(sections.find(".rsrc"), std::string::npos) << sections;
    EXPECT_EQ(sections.find(".debug"), std::string::npos) << sections;
    EXPECT_LT(std::filesystem::file_size(in / "unitmenu.exe"), std::filesystem::file_size(exe));
    std::ifstream readme(in / "README-Windows.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(readme)), {});
    EXPECT_NE(text.find("Keys\r\n"), std::string::npos) << "Windows' line ends";
    std::filesystem::remove_all(dir);
}

} // namespace
