#include "console/terminal/character_locale.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string_view>
#include <vector>
#endif

namespace console {

namespace {

CharacterLocale through_setlocale()
{
    CharacterLocale locale;
    // Only the character type follows the user's locale: numbers keep their '.' point.
    const char* name = std::setlocale(LC_CTYPE, "");
    locale.name = name ? name : "C";
    locale.utf8 = std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;
    return locale;
}

#if defined(__GLIBC__)

// Where glibc keeps compiled locales, and its aliases of locale names.
constexpr const char* locale_dir = "/usr/lib/locale";
constexpr const char* archive_path = "/usr/lib/locale/locale-archive";
constexpr const char* alias_path = "/usr/share/locale/locale.alias";

// A locale's LC_CTYPE data: magic, count of items, their offsets; glibc takes it only whole.
constexpr std::uint32_t ctype_magic = 0x20090720;
constexpr std::uint32_t ctype_items = _NL_NUM_LC_CTYPE & 0xffff;
constexpr std::uint32_t codeset_item = CODESET & 0xffff;

// The locale archive: its header's fields, a name's slot, a locale's record, as 32-bit words.
constexpr std::uint32_t archive_magic = 0xde020109;
constexpr int categories = 13; // __LC_LAST
constexpr int lc_ctype = 0;

bool is_alnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// glibc's normal form of a character set's name: its letters lowered and its digits, "iso"
// before one of digits alone ("UTF-8": "utf8", "8859-1": "iso88591").
std::string normalized_codeset(std::string_view codeset)
{
    std::string out;
    bool digits_only = true;
    for (char c : codeset) {
        if (!is_alnum(c)) continue;
        if (!(c >= '0' && c <= '9')) digits_only = false;
        out += lower(c);
    }
    // Built by append: GCC 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string.
    return digits_only ? std::string("iso").append(out) : out;
}

// What glibc refuses as a locale name: a very long one, one that climbs out of the locale
// folder, one with a slash that is not a path.
bool valid_name(std::string_view name)
{
    if (name.size() > 255 || name.find("/../") != std::string_view::npos || name == "..")
        return false;
    if (name.starts_with("../") || name.ends_with("/..")) return false;
    return name.find('/') == std::string_view::npos || name.front() == '/';
}

// The codeset of a locale's LC_CTYPE data, when glibc would take the data; none otherwise.
std::optional<std::string> codeset_of_ctype(std::string_view data)
{
    const auto word = [&](std::size_t index) {
        std::uint32_t value;
        std::memcpy(&value, data.data() + 4 * index, 4);
        return value;
    };
    if (data.size() < 8 || word(0) != ctype_magic) return std::nullopt;
    const std::uint32_t items = word(1);
    if (items < ctype_items || 8 + std::uint64_t{items} * 4 >= data.size()) return std::nullopt;
    for (std::uint32_t i = 0; i < items; ++i)
        if (word(2 + i) > data.size()) return std::nullopt;
    const std::size_t at = word(2 + codeset_item);
    const std::size_t end = data.find('\0', at);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(data.substr(at, end - at));
}

// A file mapped for reading, and left mapped, as the C library leaves the locales it loads:
// only the pages read are ever in memory, and unmapping would cost the start a system call.
struct Mapped {
    std::string_view data;
    bool directory = false;
};
Mapped mapped(const char* path)
{
    Mapped file;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return file;
    struct stat s;
    if (::fstat(fd, &s) == 0) {
        file.directory = S_ISDIR(s.st_mode);
        if (S_ISREG(s.st_mode) && s.st_size > 0) {
            const auto size = static_cast<std::size_t>(s.st_size);
            void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (at != MAP_FAILED) file.data = {static_cast<const char*>(at), size};
        }
    }
    ::close(fd);
    return file;
}

// The archive's hash of a name.
std::uint32_t archive_hash(std::string_view name)
{
    auto hash = static_cast<std::uint32_t>(name.size());
    for (unsigned char c : name)
        hash = ((hash << 9) | (hash >> 23)) + c;
    return hash != 0 ? hash : ~std::uint32_t{0};
}

// What the archive says of the locale of that name: not there (nullopt), or its LC_CTYPE
// codeset; an empty codeset where the archive or the record is such that glibc would refuse it,
// which only setlocale can follow.
enum class Archived { absent, found, unsure };
Archived look_up_archive(std::string name, std::string& codeset)
{
    // The codeset in the name is looked up in its normal form.
    const std::size_t point = name.find('.');
    if (point != std::string::npos && point + 1 < name.size() && name[point + 1] != '@') {
        const std::size_t at = name.find('@', point + 1);
        const std::size_t end = at == std::string::npos ? name.size() : at;
        name.replace(point + 1, end - point - 1,
                     normalized_codeset(std::string_view(name).substr(point + 1, end - point - 1)));
    }
    const Mapped archive = mapped(archive_path);
    const std::string_view file = archive.data;
    if (file.empty()) return archive.directory ? Archived::unsure : Archived::absent;
    const auto word = [&](std::size_t offset) -> std::optional<std::uint32_t> {
        if (offset + 4 > file.size()) return std::nullopt;
        std::uint32_t value;
        std::memcpy(&value, file.data() + offset, 4);
        return value;
    };
    const auto table = word(8), size = word(16);
    if (word(0) != archive_magic || !table || !size || *size < 3) return Archived::unsure;
    const std::uint32_t hash = archive_hash(name);
    std::uint32_t slot = hash % *size;
    const std::uint32_t step = 1 + hash % (*size - 2);
    for (std::uint32_t probes = 0; probes < *size; ++probes) {
        const std::size_t entry = *table + std::size_t{slot} * 12;
        const auto slot_hash = word(entry), name_at = word(entry + 4), record = word(entry + 8);
        if (!slot_hash || !name_at || !record) return Archived::unsure;
        if (*name_at == 0) return Archived::absent;
        if (*slot_hash == hash && *name_at < file.size() &&
            file.substr(*name_at, name.size() + 1) == std::string(name) + '\0') {
            if (*record == 0) return Archived::absent; // removed
            const auto offset = word(*record + 4 + 8 * lc_ctype);
            const auto length = word(*record + 8 + 8 * lc_ctype);
            for (int c = 0; c < categories; ++c) {
                const auto o = word(*record + 4 + 8 * c), l = word(*record + 8 + 8 * c);
                if (!o || !l || std::uint64_t{*o} + *l > file.size()) return Archived::unsure;
            }
            const auto found = codeset_of_ctype(file.substr(*offset, *length));
            if (!found) return Archived::unsure;
            codeset = *found;
            return Archived::found;
        }
        slot += step;
        if (slot >= *size) slot -= *size;
    }
    return Archived::unsure;
}

// Whether glibc's list of aliases names the locale; an alias is left to setlocale.
bool may_be_alias(std::string_view name)
{
    const int fd = ::open(alias_path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Read until a read gives less than asked, which for a file is its end.
    std::string text;
    char buffer[8192];
    ssize_t n;
    do {
        n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    } while (n == static_cast<ssize_t>(sizeof buffer));
    ::close(fd);
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::size_t word = at;
        while (word < end && space(text[word]))
            ++word;
        std::size_t word_end = word;
        while (word_end < end && !space(text[word_end]))
            ++word_end;
        if (word < end && text[word] != '#' &&
            same_ignoring_case(std::string_view(text).substr(word, word_end - word), name))
            return true;
        at = end + 1;
    }
    return false;
}

// The names glibc tries in the locale folder for language[_territory][.codeset][@modifier], most
// specific first: with the codeset as given, then in its normal form, then without it, then
// without the territory, then without the modifier.
std::vector<std::string> folder_candidates(std::string_view name,
                                           std::optional<std::string>& codeset)
{
    enum { normal_codeset = 1, given_codeset = 2, with_territory = 4, with_modifier = 8 };
    std::string_view language, territory, normal, modifier;
    const std::size_t language_end = name.find_first_of("_.@");
    language = name.substr(0, language_end);
    int parts = 0;
    std::string normal_form;
    if (language.empty()) return {std::string(name)};
    std::string_view rest = language_end == std::string_view::npos ? "" : name.substr(language_end);
    if (rest.starts_with('_')) {
        const std::size_t end = rest.find_first_of(".@", 1);
        territory = rest.substr(1, end == std::string_view::npos ? rest.npos : end - 1);
        rest = end == std::string_view::npos ? "" : rest.substr(end);
        parts |= with_territory;
    }
    if (rest.starts_with('.')) {
        const std::size_t end = rest.find('@');
        codeset = std::string(rest.substr(1, end == std::string_view::npos ? rest.npos : end - 1));
        rest = end == std::string_view::npos ? "" : rest.substr(end);
        parts |= given_codeset;
        if (!codeset->empty()) {
            normal_form = normalized_codeset(*codeset);
            // Compared with what follows the point to the end of the name, as glibc does.
            if (normal_form != name.substr(name.find('.') + 1)) parts |= normal_codeset;
            normal = normal_form;
        }
    }
    if (rest.starts_with('@')) {
        modifier = rest.substr(1);
        if (!modifier.empty()) parts |= with_modifier;
    }
    if (territory.empty()) parts &= ~with_territory;
    if (codeset && codeset->empty()) parts &= ~given_codeset;
    std::vector<std::string> candidates;
    for (int mask = parts; mask >= 0; --mask) {
        if ((mask & ~parts) != 0 || ((mask & given_codeset) && (mask & normal_codeset))) continue;
        std::string candidate(language);
        if (mask & with_territory) candidate.append("_").append(territory);
        if (mask & given_codeset) candidate.append(".").append(*codeset);
        if (mask & normal_codeset) candidate.append(".").append(normal);
        if (mask & with_modifier) candidate.append("@").append(modifier);
        candidates.push_back(candidate);
    }
    return candidates;
}

// Whether setlocale takes the character set named in a locale's name as the locale's own: the
// same name in any case, or UTF-8 spelt without its hyphen, the two names glibc's iconv knows
// for it whatever its configuration.
bool same_character_set(std::string_view named, std::string_view own)
{
    if (same_ignoring_case(named, own)) return true;
    return own == "UTF-8" && same_ignoring_case(named, "UTF8");
}

enum class Folder { none, found, unsure };
Folder look_up_folder(std::string_view name, std::string& found_codeset)
{
    // A path as the name is a folder of its own, which setlocale is left to find.
    if (name.starts_with('/')) return Folder::unsure;
    std::optional<std::string> requested;
    for (const std::string& candidate : folder_candidates(name, requested)) {
        const std::string path =
            std::string(locale_dir).append("/").append(candidate).append("/LC_CTYPE");
        const Mapped file = mapped(path.c_str());
        if (file.directory) return Folder::unsure; // the older layout, LC_CTYPE/SYS_LC_CTYPE
        const auto codeset = codeset_of_ctype(file.data);
        if (!codeset) continue;
        // A locale whose name carries a character set must have that one; told apart from a
        // mere difference of spelling only through iconv's aliases, which setlocale knows.
        if (requested && !same_character_set(*requested, *codeset)) return Folder::unsure;
        found_codeset = *codeset;
        return Folder::found;
    }
    return Folder::none;
}

#endif

} // namespace

std::optional<CharacterLocale> character_locale_from_files()
{
#if defined(__GLIBC__)
    const char* chosen = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            chosen = value;
            break;
        }
    }
    const std::string name = chosen ? chosen : "C";
    const CharacterLocale c_locale{"C", false};
    if (name == "C" || name == "POSIX" || !valid_name(name)) return c_locale;
    // Locales kept elsewhere than where Debian's glibc keeps them (LOCPATH; LOCALE_ARCHIVE, which
    // some distributions' glibc follows) are setlocale's to find.
    for (const char* variable : {"LOCPATH", "LOCALE_ARCHIVE"})
        if (const char* path = std::getenv(variable); path && *path) return std::nullopt;
    std::string codeset;
    switch (look_up_archive(name, codeset)) {
    case Archived::found: return CharacterLocale{name, codeset == "UTF-8"};
    case Archived::unsure: return std::nullopt;
    case Archived::absent: break;
    }
    if (may_be_alias(name)) return std::nullopt;
    switch (look_up_folder(name, codeset)) {
    case Folder::found: return CharacterLocale{name, codeset == "UTF-8"};
    case Folder::unsure: return std::nullopt;
    case Folder::none:
        // Found nowhere: the C locale, unless this C library keeps its locales elsewhere.
        return ::access(locale_dir, F_OK) == 0 ? std::optional(c_locale) : std::nullopt;
    }
#endif
    return std::nullopt;
}

CharacterLocale character_locale()
{
    if (auto decided = character_locale_from_files()) return *decided;
    return through_setlocale();
}

} // namespace console
