// What the tests of the program's life in a terminal look at beyond the screen: the escape
// sequences it sent, whether it left the terminal as it found it, and the processes around it.
#pragma once

#include <sys/types.h>

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "tests/pages.h"

namespace e2e {

using namespace std::chrono_literals;

// One piece of the program's output: a control sequence or a run of text.
struct Piece {
    enum class Kind { text, csi, escape };
    Kind kind = Kind::text;
    std::string params; // of a CSI: the bytes between "ESC [" and the final byte
    char final = 0;     // of a CSI or another escape sequence
    std::size_t at = 0; // offset in the output
};

// Cuts the output into sequences and text. `complete` is false when it ends inside an escape
// sequence or inside a UTF-8 character.
struct Pieces {
    std::vector<Piece> pieces;
    bool complete = true;
};

Pieces cut_into_pieces(std::string_view bytes);

// The parameters of an SGR sequence, "" counting as 0.
std::vector<int> sgr_numbers(const std::string& params);

bool is_sgr(const Piece& p);

// Erase in line, erase in display, erase characters: the sequences that fill with the current
// background colour on a terminal with background-colour erase.
bool is_erase(const Piece& p);

// The terminal is left as it was before the program: modes, colours, a visible cursor.
::testing::AssertionResult left_as_before(const Session& s);

// The last cursor-shape request sent (DECSCUSR, "ESC [ n SP q"); empty when none was.
std::string last_cursor_shape(const std::string& raw);

// Fields of /proc/<pid>/stat after the command name: state, parent, group, session.
struct ProcessInfo {
    pid_t pid = 0;
    char state = '?';
    pid_t parent = 0, group = 0, session = 0;
};

std::optional<ProcessInfo> process_info(pid_t pid);

// A number from /proc/<pid>/<file>, from the line that starts with `field` ("rchar:",
// "VmHWM:"); -1 when it cannot be read.
long long proc_number(pid_t pid, const std::string& file, std::string_view field);

// Every process still in the session or the process group that `leader` started.
std::vector<ProcessInfo> processes_left_by(pid_t leader);
// Whether nothing is left of what `leader` started, once the kernel has had a moment to end a
// process that dies with its parent (the kill comes as the parent ends, the end a little later).
bool nothing_left_by(pid_t leader);

// Waits until the process reaches a state ('T': stopped, 'S': sleeping, ...).
bool wait_for_state(Session& s, pid_t pid, char state, Duration timeout);

// A fault must not leave a core file behind in the test's directory.
void no_core_files();

// The program's pages, as every test sees them.
using Page = pages::Page;
using Text = pages::Text;
inline const Page& main_menu = pages::main_menu;
inline const Page& temperature_menu = pages::temperature_menu;
inline const Page& distance_menu = pages::distance_menu;

// The PC's colour numbers under the ANSI palette's (the PC's blue 1 is ANSI 4, its red 4 is
// ANSI 1, its yellow 14 is ANSI 11). Written out here on purpose, apart from the renderer's
// own table: these tests check that table.
Colour ansi_colour(int pc_colour);
// The PC's colour as its exact 24-bit value, as a terminal told so is sent it; written out too.
Colour rgb_colour(int pc_colour);

// The text at its place, read from the screen.
bool shows_text(const Session& s, const Text& t);

bool shows_main_menu(Session& s, Duration timeout = 5s);

// What keeps the screen from showing the page: its texts, every cell of the 80x25 page the
// terminal shows in its background colour, and anything the terminal has beyond the page
// blank in its own colours. Empty when it does. The colours as colour_of says they are sent.
std::string page_differences(const Session& s, const Page& page,
                             Colour (*colour_of)(int pc_colour) = ansi_colour);

::testing::AssertionResult shows(Session& s, const Page& page, Duration timeout = 5s);

// Every text of the page is in the output from `from` on: it was painted again, not diffed.
::testing::AssertionResult painted_whole(const Session& s, const Page& page, std::size_t from);

// How often `needle` is in `haystack` from `from` on.
std::size_t count_of(const std::string& haystack, const std::string& needle, std::size_t from = 0);

// The process has ended (a zombie not yet reaped, or gone).
bool has_ended(pid_t pid);

// Types `bytes` as fast as the program takes them, reading its output meanwhile, until all are
// taken, the program has ended, `at_most` has passed, or the program has taken nothing for a
// minute. Returns how many bytes the terminal took: every one that write() accepted.
std::size_t paste(Session& s, std::string_view bytes, Duration at_most = 30min);

} // namespace e2e
