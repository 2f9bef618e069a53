#include "console/terminal/character_set.h"

#include <langinfo.h>
#include <strings.h>

#include <clocale>

namespace console {

CharacterLocale character_locale()
{
    CharacterLocale locale;
    const char* name = std::setlocale(LC_CTYPE, "");
    locale.name = name ? name : "C";
    // glibc, macOS and the BSDs say "UTF-8"; some older systems "utf8".
    const char* codeset = ::nl_langinfo(CODESET);
    locale.utf8 = ::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "utf8") == 0;
    return locale;
}

} // namespace console
