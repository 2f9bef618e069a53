#include "console/terminal/keyboard.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>

#include "console/terminal/tty.h"

namespace console {

bool locale_is_utf8()
{
    std::setlocale(LC_CTYPE, "");
    return std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;
}

KeyInput terminal_key_input(const Profile& profile)
{
    keys::Options options;
    options.erase = tty::erase_character();
    options.utf8 = profile.utf8;
    return {options,
            tty::remote_session() ? KeyInput::escape_wait_remote : KeyInput::escape_wait_local};
}

} // namespace console
