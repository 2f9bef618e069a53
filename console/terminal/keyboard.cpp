/*
 * Sets up key decoding from the profile and the terminal; a remote session waits 100 ms after an
 * Escape, a local one 25 ms.
 */
#include "console/terminal/keyboard.h"

#include "console/terminal/tty.h"

namespace console {

KeyInput terminal_key_input(const Profile& profile)
{
    keys::Options options;
    options.erase = tty::erase_character();
    options.utf8 = profile.utf8;
    return {options,
            tty::remote_session() ? KeyInput::escape_wait_remote : KeyInput::escape_wait_local};
}

} // namespace console
