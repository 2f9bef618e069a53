// The user's locale for characters (LC_CTYPE), which decides UTF-8 or ASCII stand-ins, found
// as setlocale(LC_CTYPE, "") finds it. Where the C library's choice follows for certain from
// the environment and the locale files (glibc's built-in C locale, its locale archive, a
// locale's own folder), it is read from them: setlocale loads the locale whole, and resolves
// character-set aliases through iconv's cache, a large part of the program's start. Anything
// less plain (LOCPATH, an alias, a character set named otherwise than in the locale) is left
// to setlocale itself.
#pragma once

#include <optional>
#include <string>

namespace console {

struct CharacterLocale {
    std::string name;  // as given, or "C" when none is, or it cannot be loaded
    bool utf8 = false; // its character set is UTF-8
    bool operator==(const CharacterLocale&) const = default;
};

CharacterLocale character_locale();

// The same from the files alone; none where only setlocale can tell. For the tests.
std::optional<CharacterLocale> character_locale_from_files();

} // namespace console
