#include "console/terminal/terminfo_db.h"

#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifndef UNITMENU_TERMINFO_DIRS
#define UNITMENU_TERMINFO_DIRS "/etc/terminfo:/lib/terminfo:/usr/share/terminfo"
#endif
#ifndef UNITMENU_TERMINFO
#define UNITMENU_TERMINFO "/etc/terminfo"
#endif

namespace console::terminfo {

namespace {

// The system's folders, as the terminal library was built to search them, and the one an
// empty member of TERMINFO_DIRS stands for.
constexpr const char* system_dirs = UNITMENU_TERMINFO_DIRS;
constexpr const char* default_dir = UNITMENU_TERMINFO;

// The compiled format's limits, as the library applies them.
constexpr int legacy_magic = 0432;    // 16-bit numbers
constexpr int extended_magic = 01036; // 32-bit numbers
constexpr int boolean_count = 44;
constexpr int number_count = 39;
constexpr int string_count = 414;
constexpr int name_limit = 512;
constexpr int entry_limit = 32768;       // of an entry with 32-bit numbers, and of what is read
constexpr int legacy_entry_limit = 4096; // of one with 16-bit numbers

// The capabilities the program uses, by their place in the standard order.
constexpr int generic_type_flag = 6;
constexpr int hard_copy_flag = 7;
constexpr int back_color_erase_flag = 28;
constexpr int cursor_address_string = 10;

// A reader that, as the library's, gives what is there of a short section and says how much.
class Reader {
  public:
    explicit Reader(std::string_view data) : data_(data) {}
    // Up to n bytes on; fewer at the end.
    std::string_view take(int n)
    {
        const auto size = std::min(static_cast<std::size_t>(std::max(n, 0)), data_.size() - at_);
        const std::string_view part = data_.substr(at_, size);
        at_ += size;
        return part;
    }
    bool take_exactly(int n, std::string_view& part)
    {
        part = take(n);
        return static_cast<int>(part.size()) == n;
    }
    void skip_to_even(int count)
    {
        if (count % 2 != 0) take(1);
    }

  private:
    std::string_view data_;
    std::size_t at_ = 0;
};

// A little-endian signed 16-bit value.
int short_at(std::string_view bytes, int index)
{
    const auto low = static_cast<unsigned char>(bytes[2 * index]);
    const auto high = static_cast<unsigned char>(bytes[2 * index + 1]);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
}

// A string capability: its offset into the table, valid when it lands in the table and the
// string ends there.
std::optional<std::string> string_at(std::string_view offsets, int index, std::string_view table)
{
    const int offset = short_at(offsets, index);
    if (offset < 0 || offset >= static_cast<int>(table.size())) return std::nullopt;
    const std::size_t end = table.find('\0', static_cast<std::size_t>(offset));
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(table.substr(static_cast<std::size_t>(offset), end - offset));
}

// The extended section's header and sizes, checked as the library checks them; its content
// is none of the program's business.
bool extended_section_valid(Reader& in, int limit, int number_size)
{
    std::string_view header;
    if (!in.take_exactly(10, header)) return true; // no section
    int counts[5];
    bool any = false;
    for (int i = 0; i < 5; ++i) {
        counts[i] = short_at(header, i);
        any = any || counts[i] > 0;
    }
    if (!any) return true;
    const int booleans = counts[0], numbers = counts[1], strings = counts[2];
    const int table_used = counts[3], table_size = counts[4];
    const int names = booleans + numbers + strings;
    if (names >= limit / 2 || table_used >= limit || table_size >= limit ||
        std::any_of(counts, counts + 5, [](int c) { return c < 0; }))
        return false;
    std::string_view part;
    if (booleans != 0 && !in.take_exactly(booleans, part)) return false;
    in.skip_to_even(booleans);
    if (numbers != 0 && !in.take_exactly(numbers * number_size, part)) return false;
    if (strings + names >= limit / 2) return false;
    if ((strings != 0 || names != 0) && !in.take_exactly(2 * (strings + names), part)) return false;
    if (table_size != 0 && !in.take_exactly(table_size, part)) return false;
    return true;
}

bool is_quick_dump(std::string_view place)
{
    return place.starts_with("hex:") || place.starts_with("b64:");
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int base64_digit(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-' || c == '+') return 62;
    if (c == '_' || c == '/') return 63;
    if (c == '=') return 64; // padding
    return -1;
}

// An entry given as text in place of a folder: "hex:" and two digits a byte, or "b64:" and
// base 64 (either alphabet). Empty when the text is not such an entry.
std::string decode_quick_dump(std::string_view place)
{
    std::string bytes;
    const std::string_view text = place.substr(4);
    if (place.starts_with("hex:")) {
        for (std::size_t i = 0; i < text.size(); i += 2) {
            const int high = hex_digit(text[i]);
            const int low = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
            if (high < 0 || low < 0 || bytes.size() >= entry_limit) return {};
            bytes += static_cast<char>(high << 4 | low);
        }
    } else if (place.starts_with("b64:")) {
        for (std::size_t i = 0; i < text.size(); i += 4) {
            int bits[4];
            int kept = 3;
            for (int j = 0; j < 4; ++j) {
                bits[j] = i + j < text.size() ? base64_digit(text[i + j]) : -1;
                if (bits[j] < 0) return {};
                if (bits[j] == 64) --kept;
            }
            if (static_cast<int>(bytes.size()) + kept >= entry_limit) return {};
            bytes += static_cast<char>(bits[0] << 2 | bits[1] >> 4);
            if (bits[2] < 64) {
                bytes += static_cast<char>(bits[1] << 4 | bits[2] >> 2);
                if (bits[3] < 64) bytes += static_cast<char>(bits[2] << 6 | bits[3]);
            }
        }
    }
    return bytes;
}

// Whether the entry's names ("xterm-256color|xterm with 256 colors") include that one.
bool names_include(std::string_view names, std::string_view name)
{
    while (true) {
        const std::size_t bar = names.find('|');
        if (names.substr(0, bar) == name) return true;
        if (bar == std::string_view::npos) return false;
        names.remove_prefix(bar + 1);
    }
}

// The entry's names, as the library keeps them (at most name_limit bytes).
std::string_view names_of(std::string_view compiled)
{
    if (compiled.size() < 12) return {};
    const int size = std::min(short_at(compiled, 1), name_limit);
    if (size < 0) return {};
    const std::string_view names = compiled.substr(12, static_cast<std::size_t>(size));
    return names.substr(0, names.find('\0'));
}

// The first `limit` bytes of the file at that path; empty when it cannot be read.
std::string read_file(const std::string& path, int limit)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string content(static_cast<std::size_t>(limit), '\0');
    // One read: a file gives less than asked only at its end.
    ssize_t n;
    do {
        n = ::read(fd, content.data(), content.size());
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    content.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return content;
}

// The trimming the library applies to each place: no tabs or newlines (and no backslash
// before a newline), so that a quick dump can be written over several lines.
std::string trimmed(std::string_view place)
{
    std::string out;
    for (std::size_t i = 0; i < place.size(); ++i) {
        const char c = place[i];
        if (c == '\\' && i + 1 < place.size() && place[i + 1] == '\n') continue;
        if (c == '\n' || c == '\t') continue;
        out += c;
    }
    return out;
}

// The places as the library lists them, before the duplicates and the missing are dropped:
// every value joined by ':', then split at each ':' but the one of a quick dump's prefix.
std::vector<std::string> listed_places(const Environment& environment)
{
    std::string home;
    if (environment.trusted && environment.home)
        home = std::string(environment.home) + "/.terminfo";
    const char* values[] = {environment.trusted ? environment.terminfo : nullptr, home.c_str(),
                            environment.trusted ? environment.terminfo_dirs : nullptr, system_dirs,
                            default_dir};
    std::string joined;
    for (const char* value : values) {
        if (value == nullptr || *value == '\0') continue;
        if (!joined.empty()) joined += ':';
        joined += value;
    }
    std::vector<std::string> places;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= joined.size(); ++i) {
        if (i < joined.size() && joined[i] != ':') continue;
        if (i < joined.size() && i - start == 3 && is_quick_dump(joined.substr(start, 4))) continue;
        places.push_back(joined.substr(start, i - start));
        start = i + 1;
    }
    return places;
}

} // namespace

std::optional<Entry> parse(std::string_view compiled)
{
    Reader in(compiled);
    std::string_view header;
    if (!in.take_exactly(12, header)) return std::nullopt;
    const int magic = short_at(header, 0);
    if (magic != legacy_magic && magic != extended_magic) return std::nullopt;
    const int number_size = magic == extended_magic ? 4 : 2;
    const int limit = magic == extended_magic ? entry_limit : legacy_entry_limit;
    const int name_size = short_at(header, 1), booleans = short_at(header, 2),
              numbers = short_at(header, 3), strings = short_at(header, 4),
              table_size = short_at(header, 5);
    if (name_size < 0 || booleans < 0 || numbers < 0 || strings < 0 || table_size < 0 ||
        booleans > boolean_count || numbers > number_count || strings > string_count ||
        strings * 2 >= limit)
        return std::nullopt;
    // Names beyond the limit are not skipped: the library reads on from there.
    in.take(std::min(name_size, name_limit));
    std::string_view flags, offsets, table, unused;
    if (!in.take_exactly(booleans, flags)) return std::nullopt;
    in.skip_to_even(name_size + booleans);
    if (!in.take_exactly(numbers * number_size, unused)) return std::nullopt;
    if (strings != 0 &&
        (!in.take_exactly(2 * strings, offsets) || !in.take_exactly(table_size, table)))
        return std::nullopt;
    in.skip_to_even(table_size);
    if (!extended_section_valid(in, limit, number_size)) return std::nullopt;

    // Cancelled or out of range is absent; a flag is set only by the value 1.
    const auto flag = [&](int index) { return index < booleans && flags[index] == 1; };
    const auto string = [&](int index) -> std::optional<std::string> {
        if (index >= strings) return std::nullopt;
        return string_at(offsets, index, table);
    };
    Entry entry;
    entry.generic = flag(generic_type_flag);
    entry.hard_copy = flag(hard_copy_flag);
    entry.bce = flag(back_color_erase_flag);
    entry.cup = string(cursor_address_string);
    return entry;
}

Environment environment()
{
    Environment e;
    e.terminfo = std::getenv("TERMINFO");
    e.home = std::getenv("HOME");
    e.terminfo_dirs = std::getenv("TERMINFO_DIRS");
    // Not set-user-ID or set-group-ID: the kernel says so without a system call (AT_SECURE is
    // set whenever the IDs differ at exec), and the IDs are compared only when it is set.
    e.trusted =
        ::getauxval(AT_SECURE) == 0 || (::getuid() == ::geteuid() && ::getgid() == ::getegid());
    return e;
}

namespace {

// The places in order, each once by its name; of the entries given as text only the first, as
// the library takes them all for the same place. Those that do not exist are still there: the
// entry is simply not found in them, and a place met again under another name gives what it
// gave the first time, so that a lookup need not look at the places themselves.
std::vector<std::string> places_to_try(const Environment& environment)
{
    std::vector<std::string> places;
    bool quick_dump_taken = false;
    for (const std::string& listed : listed_places(environment)) {
        std::string path = trimmed(listed.empty() ? default_dir : listed);
        if (std::find(places.begin(), places.end(), path) != places.end()) continue;
        if (is_quick_dump(path)) {
            if (quick_dump_taken) continue;
            quick_dump_taken = true;
        }
        places.push_back(std::move(path));
    }
    return places;
}

} // namespace

std::vector<std::string> search_list(const Environment& environment)
{
    struct Place {
        std::string path;
        dev_t device;
        ino_t inode;
    };
    std::vector<Place> kept;
    for (const std::string& path : places_to_try(environment)) {
        // A quick dump is kept as it is; its identity, as the library has it, is no file's.
        Place place{path, 0, 0};
        if (!is_quick_dump(path)) {
            struct stat s;
            if (::stat(path.c_str(), &s) != 0) continue;
            if (!S_ISDIR(s.st_mode) && !(S_ISREG(s.st_mode) && s.st_size > 0)) continue;
            place.device = s.st_dev;
            place.inode = s.st_ino;
        }
        // The same folder under another name (a symbolic link) is searched once.
        if (std::any_of(kept.begin(), kept.end(), [&](const Place& p) {
                return p.device == place.device && p.inode == place.inode;
            }))
            continue;
        kept.push_back(place);
    }
    std::vector<std::string> places;
    for (const Place& p : kept)
        places.push_back(p.path);
    return places;
}

std::optional<Entry> find(std::string_view name, const Environment& environment)
{
    if (name.empty() || name == "." || name == ".." || name.size() > name_limit ||
        name.find_first_of("/:") != std::string_view::npos)
        return std::nullopt;
    for (const std::string& place : places_to_try(environment)) {
        std::optional<Entry> entry;
        const std::string quick = decode_quick_dump(place);
        if (!quick.empty()) {
            entry = parse(quick);
            if (entry && !names_include(names_of(quick), name)) entry.reset();
        } else {
            const std::string path = place + "/" + name.front() + "/" + std::string(name);
            if (path.size() + 1 > PATH_MAX) continue;
            entry = parse(read_file(path, entry_limit + 1));
        }
        if (entry) return entry;
    }
    return std::nullopt;
}

} // namespace console::terminfo
