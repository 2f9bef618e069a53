// The compiled terminfo database, read as ncurses reads it: the same places in the same order,
// the same entries accepted, and the capabilities the program uses as ncurses gives them. Read
// directly, because looking a terminal up through the library costs the start several times
// what reading its one file does.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace console::terminfo {

// What the program uses of an entry.
struct Entry {
    bool generic = false;           // gn: a generic type, no real terminal
    bool hard_copy = false;         // hc: a printing terminal
    bool bce = false;               // background-colour erase
    std::optional<std::string> cup; // cursor motion, absent or cancelled: none
};

// An entry in the compiled format (the legacy one with 16-bit numbers or the extended one
// with 32-bit numbers, with or without the section of extended capabilities); none when
// ncurses would refuse it as garbled. ($CC, which ncurses applies to a copy of the entry that
// its capability lookups do not read, changes nothing here either.)
std::optional<Entry> parse(std::string_view compiled);

// What decides where the database is looked for: the environment's values (null when unset)
// and whether the program may follow them (not when it runs set-user-ID or set-group-ID).
struct Environment {
    const char* terminfo = nullptr;      // TERMINFO
    const char* home = nullptr;          // HOME, for ~/.terminfo
    const char* terminfo_dirs = nullptr; // TERMINFO_DIRS; an empty member is the default place
    bool trusted = true;
};
Environment environment();

// The places searched, in order: TERMINFO, ~/.terminfo, TERMINFO_DIRS, the system's folders;
// the same place once, and only those that exist. A place is a folder of entries under their
// first letter, or an entry itself as "hex:" or "b64:" text.
std::vector<std::string> search_list(const Environment& environment);

// The entry of that name from the first place that holds a valid one.
std::optional<Entry> find(std::string_view name, const Environment& environment);

} // namespace console::terminfo
