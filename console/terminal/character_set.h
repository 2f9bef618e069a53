// The user's character set, as the C library has it: setlocale(LC_CTYPE, "") loads the locale
// the environment names (LC_ALL, LC_CTYPE, LANG), nl_langinfo(CODESET) names its character set.
// It decides UTF-8 glyphs or ASCII stand-ins.
#pragma once

#include <string>

namespace console {

struct CharacterLocale {
    std::string name;  // as setlocale gives it, or "C" where the one named cannot be loaded
    bool utf8 = false; // its character set is UTF-8
    bool operator==(const CharacterLocale&) const = default;
};

// Sets the character type's locale to the user's (only that: numbers keep their '.' point).
CharacterLocale character_locale();

} // namespace console
