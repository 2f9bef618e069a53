// The program's reader of the terminfo database against the terminal library itself (ncurses):
// every entry of the system's database, the places searched in their order, both compiled
// formats, entries given as text, garbled files, and the substitutions the library makes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/terminal/terminfo.h"
#include "console/terminal/terminfo_db.h"

// Last: its macros (columns, lines, ...) must not reach the headers above.
#include <term.h>

// ncurses keeps, for the life of the process, the entries it read and then refused and its list
// of the places it searched: the library is this test's reference, not the program, so the leak
// checker of the sanitized builds leaves what it holds alone.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libtinfo.so\n";
}

namespace {

namespace fs = std::filesystem;
using console::terminfo::Environment;

const char* const system_folders[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};

// The variables the lookup reads, set for one case and put back after it.
class Variables {
  public:
    explicit Variables(const std::map<std::string, std::optional<std::string>>& values)
    {
        for (const char* name : {"TERM", "TERMINFO", "HOME", "TERMINFO_DIRS", "CC"}) {
            const char* before = std::getenv(name);
            saved_[name] = before ? std::optional<std::string>(before) : std::nullopt;
        }
        for (const auto& [name, value] : values)
            set(name, value);
    }
    ~Variables()
    {
        for (const auto& [name, value] : saved_)
            set(name, value);
    }
    Variables(const Variables&) = delete;
    Variables& operator=(const Variables&) = delete;

  private:
    static void set(const std::string& name, const std::optional<std::string>& value)
    {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

// What a program learns of a terminal: whether its entry is usable, its cursor motion and
// background-colour erase.
struct Seen {
    bool known = false;
    std::optional<std::string> cup;
    bool bce = false;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen)
{
    if (!seen.known) return out << "unknown";
    return out << "cup " << (seen.cup ? "\"" + *seen.cup + "\"" : "none")
               << (seen.bce ? ", bce" : "");
}

// The terminal TERM names as ncurses sees it.
Seen ncurses_sees()
{
    Seen seen;
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    int error = 0;
    if (setupterm(nullptr, fd, &error) == 0) { // OK
        seen.known = true;
        const char* cup = tigetstr(const_cast<char*>("cup"));
        if (cup != nullptr && cup != reinterpret_cast<char*>(-1)) seen.cup = cup;
        seen.bce = tigetflag(const_cast<char*>("bce")) > 0;
    }
    if (cur_term != nullptr) del_curterm(cur_term);
    cur_term = nullptr;
    ::close(fd);
    return seen;
}

// The same terminal as the program sees it.
Seen program_sees()
{
    const console::TermInfo info = console::look_up_terminal();
    Seen seen;
    seen.known = info.known;
    if (!info.known) return seen;
    const auto entry =
        console::terminfo::find(std::getenv("TERM"), console::terminfo::environment());
    seen.cup = entry->cup;
    seen.bce = info.bce;
    EXPECT_EQ(info.can_position, seen.cup.has_value());
    EXPECT_EQ(info.ecma48_motion, seen.cup && seen.cup->starts_with("\x1b["));
    return seen;
}

// A scratch folder, removed after the test.
class Scratch {
  public:
    Scratch()
    {
        char name[] = "/tmp/unitmenu-terminfo-XXXXXX";
        path_ = ::mkdtemp(name);
    }
    ~Scratch() { fs::remove_all(path_); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& leaf) const { return path_ + "/" + leaf; }

  private:
    std::string path_;
};

std::string output_of(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// Compiles terminfo source into a database folder with tic (-x: extended capabilities too).
void compile(const std::string& source, const std::string& folder)
{
    fs::create_directories(folder);
    const std::string file = folder + ".src";
    std::ofstream(file) << source;
    ASSERT_EQ(std::system(("tic -x -o " + folder + " " + file + " 2>/dev/null").c_str()), 0)
        << source;
    fs::remove(file);
}

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_all(const std::string& path, std::string_view bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every entry in each system folder, read with that folder searched first (so that one
// shadowed by an earlier folder is compared too): the program sees what ncurses sees, also
// with $CC set (which names a command character for entries that have one, cmdch).
TEST(TerminfoDatabase, EveryEntryOfTheSystemReadsAsNcursesReadsIt)
{
    int compared = 0;
    for (const char* folder : system_folders) {
        if (!fs::is_directory(folder)) continue;
        for (const auto& file : fs::recursive_directory_iterator(folder)) {
            if (!file.is_regular_file() || file.path().parent_path() == folder) continue;
            const std::string name = file.path().filename();
            for (const char* cc : {static_cast<const char*>(nullptr), "!"}) {
                Variables variables({{"TERM", name},
                                     {"TERMINFO", folder},
                                     {"CC", cc ? std::optional<std::string>(cc) : std::nullopt}});
                const Seen expected = ncurses_sees();
                EXPECT_EQ(program_sees(), expected) << file.path() << (cc ? " with CC=!" : "");
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 100) << "no terminfo database found";
}

// The places searched, in order, beside the list ncurses itself gives (infocmp -D): the
// variables in their order, empty members as the default folder, each place once (also under
// another name), missing ones left out, and an entry given as text kept whole.
TEST(TerminfoDatabase, SearchesThePlacesNcursesSearchesInItsOrder)
{
    Scratch scratch;
    fs::create_directories(scratch / "home/.terminfo");
    fs::create_directories(scratch / "mine");
    fs::create_directories(scratch / "other");
    fs::create_directory_symlink("/usr/share/terminfo", scratch / "linked");
    write_all(scratch / "a-file", "not a folder");
    write_all(scratch / "empty-file", "");
    const std::string quick = output_of("infocmp -0 -q -Q1 xterm 2>/dev/null");
    ASSERT_TRUE(quick.starts_with("hex:"));
    const std::string quick_text = quick.substr(0, quick.find('\n'));

    struct Case {
        const char* name;
        std::optional<std::string> terminfo, home, terminfo_dirs;
    };
    const std::string mine = scratch / "mine", other = scratch / "other";
    const Case cases[] = {
        {"nothing set", {}, {}, {}},
        {"TERMINFO", mine, {}, {}},
        {"TERMINFO empty", "", {}, {}},
        {"TERMINFO missing", scratch / "missing", {}, {}},
        {"TERMINFO a file", scratch / "a-file", {}, {}},
        {"TERMINFO an empty file", scratch / "empty-file", {}, {}},
        {"HOME with .terminfo", {}, scratch / "home", {}},
        {"HOME without", {}, scratch.path(), {}},
        {"HOME empty", {}, "", {}},
        {"all three", mine, scratch / "home", other + ":/usr/share/terminfo"},
        {"TERMINFO_DIRS with empty members", {}, {}, ":" + other + "::" + mine + ":"},
        {"TERMINFO_DIRS repeating TERMINFO", mine, {}, mine + ":" + other + ":" + mine},
        {"a link to a system folder", {}, {}, scratch / "linked"},
        {"tabs and newlines", {}, {}, "\t" + other + "\\\n:" + mine + "\n"},
        {"an entry as text", quick_text, {}, {}},
        {"entries as text in TERMINFO_DIRS", {}, {}, quick_text + ":" + mine + ":" + quick_text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Environment environment;
        environment.terminfo = c.terminfo ? c.terminfo->c_str() : nullptr;
        environment.home = c.home ? c.home->c_str() : nullptr;
        environment.terminfo_dirs = c.terminfo_dirs ? c.terminfo_dirs->c_str() : nullptr;
        std::string command = "env -u TERMINFO -u HOME -u TERMINFO_DIRS";
        const auto add = [&](const char* variable, const std::optional<std::string>& value) {
            if (!value) return;
            std::string quoted;
            for (char ch : *value)
                quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
            command += std::string(" ") + variable + "='" + quoted + "'";
        };
        add("TERMINFO", c.terminfo);
        add("HOME", c.home);
        add("TERMINFO_DIRS", c.terminfo_dirs);
        std::string expected;
        for (const std::string& place : console::terminfo::search_list(environment))
            expected += place + "\n";
        EXPECT_EQ(expected, output_of(command + " infocmp -D"));
    }
}

// Entries made for the test, each looked up as ncurses looks it up: where the places hold
// different entries of one name, the first valid one wins, in either compiled format; garbled
// files are passed over; entries given as text are taken when they carry the name.
TEST(TerminfoDatabase, FindsTheEntryNcursesFinds)
{
    Scratch scratch;
    const std::string first = scratch / "first", second = scratch / "second";
    const std::string home = scratch / "home";
    // Told apart by their cursor motion; "wide" has a number beyond 16 bits, so that tic
    // writes it in the extended format.
    compile("probe|in the first place,\n\tcup=\\E[first%p1%d;%p2%dH, bce,\n"
            "wide|32-bit numbers,\n\tcup=\\E[%i%p1%d;%p2%dH, colors#0x1000000, bce,\n"
            "generic|a generic type,\n\tcup=\\E[%i%p1%d;%p2%dH, clear=\\E[H\\E[J, gn,\n"
            "printer|a printing terminal,\n\thc, cols#80,\n"
            "cancelled|no cursor motion,\n\tcup@, use=probe,\n"
            "vt52ish|moves by ESC Y,\n\tcup=\\EY%p1%' '%+%c%p2%' '%+%c, bce@,\n"
            "extended|with capabilities of its own,\n\tcup=\\E[%i%p1%d;%p2%dH, "
            "Ms=\\E]52;%p1%s;%p2%s\\007,"
            " Tc, XM#3,\n",
            first);
    compile("probe|in the second place,\n\tcup=\\E[second%p1%d;%p2%dH,\n"
            "garbled|overwritten in the first place,\n\tcup=\\E[second%p1%d;%p2%dH,\n"
            "truncated|overwritten in the first place,\n\tcup=\\E[second%p1%d;%p2%dH,\n"
            "emptied|overwritten in the first place,\n\tcup=\\E[second%p1%d;%p2%dH,\n",
            second);
    compile("probe|at home,\n\tcup=\\E[home%p1%d;%p2%dH,\n", home + "/.terminfo");
    // Files in the first place that the library refuses, so that it reads on.
    write_all(first + "/g/garbled", "\x1a\x01 this is no compiled entry at all, nor meant to be");
    const std::string whole = read_all(second + "/t/truncated");
    write_all(first + "/t/truncated", whole.substr(0, whole.size() / 2));
    write_all(first + "/e/emptied", "");
    fs::create_directory_symlink(first, scratch / "link");
    write_all(scratch / "a-file", "not a folder");

    const std::string hex = output_of("TERMINFO=" + first + " infocmp -0 -q -Q1 probe");
    const std::string b64 = output_of("TERMINFO=" + first + " infocmp -0 -q -Q2 wide");
    ASSERT_TRUE(hex.starts_with("hex:") && b64.starts_with("b64:"));
    const std::string as_hex = hex.substr(0, hex.find('\n'));
    const std::string as_b64 = b64.substr(0, b64.find('\n'));

    struct Case {
        const char* term;
        std::optional<std::string> terminfo, home, terminfo_dirs;
        const char* cup_holds; // null: no usable entry; "": any cursor motion, or none
    };
    const std::string both = first + ":" + second;
    const Case cases[] = {
        {"probe", first, {}, second, "first"},
        {"probe", second, {}, first, "second"},
        {"probe", {}, home, both, "home"},
        {"probe", {}, {}, ":" + second, "second"},
        {"probe", scratch / "missing", {}, second + ":" + first, "second"},
        {"wide", {}, {}, both, "%i"},
        {"generic", first, {}, {}, nullptr},
        {"printer", first, {}, {}, nullptr},
        {"cancelled", first, {}, {}, ""},
        {"vt52ish", first, {}, {}, "\x1bY"},
        {"extended", first, {}, {}, "%i"},
        {"garbled", {}, {}, both, "second"},
        {"truncated", {}, {}, both, "second"},
        {"emptied", {}, {}, both, "second"},
        {"nowhere", {}, {}, both, nullptr},
        {"probe", as_hex, {}, second, "first"},
        {"wide", as_b64, {}, second, "%i"},
        {"probe", as_b64, {}, second, "second"}, // the text is another entry's: read on
        // A second entry as text counts as the same place as the first, and is passed over.
        {"probe", as_b64, {}, as_hex + ":" + second, "second"},
        // The same folder under two names, a file in place of a folder, a missing folder.
        {"garbled", scratch / "link", {}, first + ":" + second, "second"},
        {"probe", scratch / "a-file", {}, scratch / "missing" + ":" + second, "second"},
        {"xterm", as_hex, {}, {}, "%i"},
        {"a/b", first, {}, {}, nullptr},
        {"..", first, {}, {}, nullptr},
        {"with:colon", first, {}, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) +
                     " TERMINFO=" + c.terminfo.value_or("(unset)").substr(0, 40) +
                     " HOME=" + c.home.value_or("(unset)") +
                     " TERMINFO_DIRS=" + c.terminfo_dirs.value_or("(unset)"));
        Variables variables({{"TERM", c.term},
                             {"TERMINFO", c.terminfo},
                             {"HOME", c.home.value_or(scratch.path())},
                             {"TERMINFO_DIRS", c.terminfo_dirs},
                             {"CC", std::nullopt}});
        const Seen expected = ncurses_sees();
        EXPECT_EQ(program_sees(), expected);
        // And the fixture does what it is for.
        EXPECT_EQ(expected.known, c.cup_holds != nullptr);
        if (c.cup_holds && *c.cup_holds) {
            EXPECT_NE(expected.cup.value_or("").find(c.cup_holds), std::string::npos) << expected;
        }
    }
}

// The format's own edge cases, on bytes made by hand: a flag is set only by the value 1, a
// string outside the table or without its end is absent, and counts beyond the standard ones
// refuse the entry.
TEST(TerminfoDatabase, ReadsTheCompiledFormatAsTheLibraryDoes)
{
    // Header: magic, name size, booleans, numbers, strings, table size; little-endian.
    const auto entry = [](int booleans, std::string flags, std::vector<int> offsets,
                          std::string table) {
        std::string bytes;
        const auto put = [&](int v) {
            bytes += static_cast<char>(v & 0xff);
            bytes += static_cast<char>((v >> 8) & 0xff);
        };
        const std::string names = "hand|made by hand";
        put(0432);
        put(static_cast<int>(names.size() + 1));
        put(booleans);
        put(0);
        put(static_cast<int>(offsets.size()));
        put(static_cast<int>(table.size()));
        bytes += names + '\0';
        bytes += flags;
        if ((names.size() + 1 + flags.size()) % 2 != 0) bytes += '\0';
        for (int o : offsets)
            put(o);
        bytes += table;
        return bytes;
    };
    std::string flags(29, '\0');
    flags[28] = 1; // bce
    std::vector<int> offsets(11, -1);
    offsets[10] = 0; // cup
    const std::string table = std::string("\x1b[%i%p1%d;%p2%dH") + '\0';
    {
        const auto parsed = console::terminfo::parse(entry(29, flags, offsets, table));
        ASSERT_TRUE(parsed);
        EXPECT_TRUE(parsed->bce);
        EXPECT_EQ(parsed->cup, "\x1b[%i%p1%d;%p2%dH");
    }
    {
        std::string odd = flags;
        odd[28] = 2; // neither set nor cleared: taken as not set
        EXPECT_FALSE(console::terminfo::parse(entry(29, odd, offsets, table))->bce);
    }
    for (const int offset : {-2, static_cast<int>(table.size()), 1000}) {
        std::vector<int> elsewhere = offsets;
        elsewhere[10] = offset;
        EXPECT_FALSE(console::terminfo::parse(entry(29, flags, elsewhere, table))->cup) << offset;
    }
    EXPECT_FALSE(console::terminfo::parse(entry(29, flags, offsets, "\x1b[unended"))->cup);
    EXPECT_FALSE(console::terminfo::parse(entry(45, std::string(45, '\0'), offsets, table)))
        << "more booleans than there are";
    EXPECT_FALSE(console::terminfo::parse(entry(29, flags, std::vector<int>(415, -1), table)))
        << "more strings than there are";
    EXPECT_FALSE(console::terminfo::parse(""));
    EXPECT_FALSE(console::terminfo::parse(entry(29, flags, offsets, table).substr(0, 40)));
}

} // namespace
