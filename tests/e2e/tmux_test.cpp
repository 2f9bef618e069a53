// The program in a real tmux of 80x25, driven as a person would: keys sent to the pane, the pane
// read back with its colours, through a conversion and out. The server runs on a socket of its
// own and is killed at the end, whatever happens.
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>

#include "tests/pages.h"

using namespace std::chrono_literals;

namespace {

std::string quoted(const std::string& word)
{
    std::string out = "'";
    for (char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// What a command prints on standard output.
std::string output_of(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 4096> buffer;
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        out.append(buffer.data(), n);
    ::pclose(pipe);
    return out;
}

bool tmux_installed()
{
    return std::system("tmux -V >/dev/null 2>&1") == 0;
}

class Tmux {
  public:
    explicit Tmux(const std::string& default_terminal = "tmux-256color")
        : socket_("unitmenu-test-" + std::to_string(::getpid())),
          config_(::testing::TempDir() + socket_ + ".conf"),
          status_(::testing::TempDir() + socket_ + ".status")
    {
        // The pane is the whole 80x25 window.
        std::ofstream(config_) << "set -g default-terminal " << default_terminal
                               << "\nset -g status off\n";
    }
    ~Tmux()
    {
        const std::string socket_path = format("#{socket_path}");
        run("kill-server 2>/dev/null");
        if (!socket_path.empty()) std::remove(socket_path.c_str());
        std::remove(config_.c_str());
        std::remove(status_.c_str());
    }
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // A tmux command on this server; "env -u TMUX": the tests may run inside another tmux.
    std::string run(const std::string& arguments) const
    {
        return output_of("env -u TMUX tmux -L " + socket_ + " -f " + quoted(config_) + " " +
                         arguments);
    }
    // The program in the pane; once it ends, its status goes to a file and the pane stays,
    // its last page on it, until the server is killed.
    // `environment`: more "-e NAME=value" for the pane.
    void start(const std::string& program, const std::string& environment = "") const
    {
        const std::string command = "\"$0\"; echo $? >\"$1\"; exec sleep 60";
        run("new-session -d -s unitmenu -x 80 -y 25 -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 " +
            environment + " sh -c " + quoted(command) + " " + quoted(program) + " " +
            quoted(status_));
    }
    // The program's exit status; empty while it runs.
    std::string status() const
    {
        std::ifstream in(status_);
        std::string status;
        in >> status;
        return status;
    }
    void keys(const std::string& keys) const { run("send-keys -t unitmenu " + keys); }
    // The pane as text, one line per row, trailing blanks kept; with `escapes`, the colours
    // as SGR sequences where they change.
    std::string capture(bool escapes = false) const
    {
        return run(std::string("capture-pane -p -N -t unitmenu") + (escapes ? " -e" : ""));
    }
    std::string row(int number) const
    {
        std::istringstream pane(capture());
        std::string line;
        for (int r = 1; std::getline(pane, line); ++r)
            if (r == number) return line;
        return {};
    }
    std::string format(const std::string& format) const
    {
        std::string out = run("display-message -p -t unitmenu " + quoted(format) + " 2>/dev/null");
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

  private:
    std::string socket_, config_, status_;
};

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

bool row_shows(const Tmux& tmux, int row, int col, const std::string& text,
               std::chrono::milliseconds timeout = 5s)
{
    return eventually(
        [&] {
            // A row not drawn yet may be shorter than the column.
            const std::string line = tmux.row(row);
            const auto from = static_cast<std::size_t>(col - 1);
            return line.size() >= from && line.compare(from, text.size(), text) == 0;
        },
        timeout);
}

bool row_shows(const Tmux& tmux, const pages::Text& t, std::chrono::milliseconds timeout = 5s)
{
    return row_shows(tmux, t.row, t.col, t.text, timeout);
}

// The whole pane in one colour: the pane's first cell sets it, and no other change follows.
::testing::AssertionResult all_in(const Tmux& tmux, const std::string& colours)
{
    const std::string pane = tmux.capture(true);
    if (pane.rfind(colours, 0) != 0 || pane.find('\x1b', colours.size()) != std::string::npos)
        return ::testing::AssertionFailure() << testing::PrintToString(pane);
    return ::testing::AssertionSuccess();
}

TEST(Tmux, AConversionAndOutAsAPersonWouldDoIt)
{
    if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    Tmux tmux;
    tmux.start(UNITMENU_BINARY);
    ASSERT_EQ(tmux.format("#{pane_width}x#{pane_height}"), "80x25");

    ASSERT_TRUE(row_shows(tmux, pages::main_menu.title())) << tmux.capture();
    EXPECT_TRUE(row_shows(tmux, pages::main_menu.prompt()));
    EXPECT_TRUE(all_in(tmux, "\x1b[97m\x1b[44m")) << "white on blue, every cell";

    tmux.keys("1");
    ASSERT_TRUE(row_shows(tmux, pages::temperature_menu.title())) << tmux.capture();
    EXPECT_TRUE(all_in(tmux, "\x1b[93m\x1b[44m")) << "yellow on blue, every cell";

    tmux.keys("1");
    ASSERT_TRUE(row_shows(tmux, pages::celsius_entry.prompt())) << tmux.capture();
    EXPECT_TRUE(all_in(tmux, "\x1b[97m\x1b[41m")) << "white on red, every cell";
    tmux.keys("1 0 0 Enter");
    EXPECT_TRUE(row_shows(tmux, 12, 58, "100"));
    EXPECT_TRUE(row_shows(tmux, pages::celsius_result_of_100)) << tmux.capture();

    ASSERT_TRUE(row_shows(tmux, pages::temperature_menu.title(), 10s)) << tmux.capture();
    tmux.keys("3");
    ASSERT_TRUE(row_shows(tmux, pages::main_menu.title())) << tmux.capture();
    tmux.keys("4");
    ASSERT_TRUE(eventually([&] { return !tmux.status().empty(); })) << tmux.capture();
    EXPECT_EQ(tmux.status(), "0");
    EXPECT_TRUE(row_shows(tmux, pages::end_page.title())) << tmux.capture();
}

// tmux decides for itself how 24-bit colour reaches the terminal outside it: a COLORTERM
// passed into the pane is not taken as its word, and the PC's colours go as the sixteen, also
// with screen's TERM, which tmux users often keep.
TEST(Tmux, KeepsItsOwnColourRulesWhateverColortermSays)
{
    if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    Tmux tmux("screen-256color");
    tmux.start(UNITMENU_BINARY, "-e COLORTERM=truecolor");
    ASSERT_TRUE(row_shows(tmux, pages::main_menu.title())) << tmux.capture();
    EXPECT_TRUE(all_in(tmux, "\x1b[97m\x1b[44m")) << "white on blue, every cell";
    tmux.keys("4");
    ASSERT_TRUE(eventually([&] { return !tmux.status().empty(); })) << tmux.capture();
    EXPECT_EQ(tmux.status(), "0");
}

} // namespace
