// The keyboard as the program reads it from the user's terminal, set up in one place for the
// program and for tools/keycodes, which shows what the program makes of each key.
#pragma once

#include "console/terminal/key_input.h"
#include "console/terminal/profile.h"

namespace console {

// The key input for the user's terminal, once tty::open() has read its modes: its erase
// character, UTF-8 where the profile says so, and the wait after an Escape of this machine or,
// over SSH, of a network.
KeyInput terminal_key_input(const Profile& profile);

} // namespace console
