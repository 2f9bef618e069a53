// What the measurements share: the steps they take with the program in its terminal, and the
// helpers they need outside it (other programs, C floors built on the spot, ALSA's set-up).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness.h"
#include "tests/pages.h"

namespace bench {

using namespace std::chrono_literals;

// The page complete: its title, its prompt with the cursor after it, and no notice.
bool shows(const e2e::Session& s, const pages::Page& page);
bool shows_notice(const e2e::Session& s);
bool shows_text_anywhere(const e2e::Session& s, const std::string& text);
// Ends the benchmark with the screen when a step did not happen.
void expect(bool ok, const std::string& what, const e2e::Session& s);
void wait_for(e2e::Session& s, const pages::Page& page, const std::string& what,
              e2e::Duration timeout = 5s);
// Waits until nothing more comes for a tenth of a second: the output of a step is complete.
void settle(e2e::Session& s);
// Sends a key and waits for the first byte of the answer; gives the time it took.
e2e::Duration answer_time(e2e::Session& s, std::string_view key);
// The longest pause between two pieces of output from chunk `from` on.
e2e::Duration longest_pause(const e2e::Session& s, std::size_t from);

// The program's path from $PATH; empty when it is not installed.
std::string binary_path(const std::string& name);
// A C program, built with the machine's cc into `dir` (with `flags` besides -O2: -static, say);
// ends the benchmark when cc fails.
std::string build_c(const std::string& dir, const std::string& name, const std::string& source,
                    const std::string& flags = {});
// The bytes as a C string literal.
std::string c_string_literal(std::string_view bytes);
// The output of a shell command (with its standard error) and its exit status.
std::pair<std::string, int> output_of(const std::string& command);
std::string trimmed(std::string s);
// The same main menu in dialog or whiptail: their arguments, and whether it is shown whole.
std::vector<std::string> peer_menu_args(const std::string& title);
bool shows_peer_menu(const e2e::Session& s);

// The ALSA set-up that sends "default" to dir/alert.wav: the program's tones as samples.
std::string alsa_file_config(const std::string& dir);

} // namespace bench
