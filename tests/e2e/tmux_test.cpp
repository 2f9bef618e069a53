// The program in a real tmux of 80x25, driven as a person would: keys sent to the pane, the pane
// read back with its colours, through a conversion and out; also with tmux's status line on, as
// it is by default, which leaves the pane 80x24. The server runs on a socket of its own and is
// killed at the end, whatever happens.
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "harness.h"
#include "tests/eventually.h"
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
    // With the status line off the pane is the whole window; on, as tmux has it by default,
    // the line takes a row of the terminal the client runs in.
    explicit Tmux(const std::string& default_terminal = "tmux-256color", bool status_line = false)
        : socket_(::testing::TempDir() + "unitmenu-tmux-" + std::to_string(::getpid())),
          config_(socket_ + ".conf"), status_(socket_ + ".status")
    {
        std::ofstream(config_) << "set -g default-terminal " << default_terminal
                               << "\nset -g status " << (status_line ? "on" : "off") << "\n";
    }
    ~Tmux()
    {
        run("kill-server 2>/dev/null");
        std::remove(socket_.c_str());
        std::remove(config_.c_str());
        std::remove(status_.c_str());
    }
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // A tmux command on this server; "env -u TMUX": the tests may run inside another tmux.
    std::string run(const std::string& arguments) const
    {
        return output_of("env -u TMUX " + command() + " " + arguments);
    }
    // The program in the pane of a window of 80x25 that no client shows; once it ends, its
    // status goes to a file and the pane stays, its last page on it, until the server is
    // killed. `environment`: more "-e NAME=value" for the pane.
    void start(const std::string& program, const std::string& environment = "") const
    {
        run("new-session -d -x 80 -y 25 " + session(program, environment));
    }
    // The same, shown by a tmux client in an 80x25 terminal, as a user runs tmux.
    void start_in_terminal(const std::string& program)
    {
        e2e::Options options;
        options.program = "/bin/sh";
        options.args = {"-c", "exec " + command() + " new-session " + session(program, "")};
        client_ = std::make_unique<e2e::Session>(options);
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
    // A row of the program's page: on a pane of 24 rows, the page's rows 2-25 are its 1-24.
    std::string page_row(int number) const
    {
        return row(format("#{pane_height}") == "24" ? number - 1 : number);
    }
    std::string row(int number) const
    {
        std::istringstream pane(capture());
        std::string line;
        for (int r = 1; std::getline(pane, line); ++r)
            if (r == number) return line;
        return {};
    }
    // The client's terminal read meanwhile, so that its output never fills.
    void pump() const
    {
        if (client_) client_->pump(std::chrono::milliseconds(0));
    }
    std::string format(const std::string& format) const
    {
        std::string out = run("display-message -p -t unitmenu " + quoted(format) + " 2>/dev/null");
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

  private:
    std::string command() const { return "tmux -S " + quoted(socket_) + " -f " + quoted(config_); }
    std::string session(const std::string& program, const std::string& environment) const
    {
        const std::string command = "\"$0\"; echo $? >\"$1\"; exec sleep 60";
        return "-s unitmenu -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 " + environment + " sh -c " +
               quoted(command) + " " + quoted(program) + " " + quoted(status_);
    }

    std::string socket_, config_, status_;
    std::unique_ptr<e2e::Session> client_; // the terminal a client runs in, if any
};

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s)
{
    return tests::eventually(done, timeout, 50ms);
}

bool row_shows(const Tmux& tmux, int row, int col, const std::string& text,
               std::chrono::milliseconds timeout = 5s)
{
    return eventually(
        [&] {
            tmux.pump();
            // A row not drawn yet may be shorter than the column.
            const std::string line = tmux.page_row(row);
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

// A window of 80x25 as a script makes it, without the status line, and tmux as a user runs it
// in a terminal of 80x25, its status line on, which leaves the pane 80x24.
struct Window {
    const char* name;
    bool in_terminal; // shown by a client in an 80x25 terminal, with tmux's status line
    const char* pane; // its size
};

class TmuxWindow : public ::testing::TestWithParam<Window> {};

TEST_P(TmuxWindow, AConversionAndOutAsAPersonWouldDoIt)
{
    if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    Tmux tmux("tmux-256color", GetParam().in_terminal);
    if (GetParam().in_terminal)
        tmux.start_in_terminal(UNITMENU_BINARY);
    else
        tmux.start(UNITMENU_BINARY);
    ASSERT_TRUE(eventually([&] {
        return tmux.format("#{pane_width}x#{pane_height}") == GetParam().pane;
    })) << tmux.format("#{pane_width}x#{pane_height}");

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

INSTANTIATE_TEST_SUITE_P(Tmux, TmuxWindow,
                         ::testing::Values(Window{"Window80x25", false, "80x25"},
                                           Window{"InTerminal80x25WithStatusLine", true, "80x24"}),
                         [](const ::testing::TestParamInfo<Window>& info) {
                             return std::string(info.param.name);
                         });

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
