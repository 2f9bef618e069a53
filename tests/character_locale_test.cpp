// The user's locale for characters as the program finds it, against setlocale(LC_CTYPE, "")
// and nl_langinfo(CODESET) themselves: every locale installed, under each variable and in
// other spellings, and names the C library refuses, misreads or resolves through aliases. Each
// case runs in a child of its own, as the program starts with the C library's state fresh.
#include <gtest/gtest.h>
#include <langinfo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/terminal/character_locale.h"

namespace {

using Variables = std::map<std::string, std::optional<std::string>>;

struct Outcome {
    bool decided = false; // by the files alone, without setlocale
    console::CharacterLocale found;
    console::CharacterLocale real; // setlocale's
    int box_width = 0;             // wcwidth of a box-drawing line in the real locale
};

// In a child: the variables set, the program's answer, then the C library's.
Outcome outcome_of(const Variables& variables)
{
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG", "LOCPATH", "LOCALE_ARCHIVE"})
            ::unsetenv(name);
        for (const auto& [name, value] : variables)
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
        const auto found = console::character_locale_from_files();
        const char* real_name = std::setlocale(LC_CTYPE, "");
        const bool real_utf8 = std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;
        std::ostringstream text;
        text << (found ? 1 : 0) << '\n'
             << (found ? found->name : "") << '\n'
             << (found && found->utf8) << '\n'
             << (real_name ? real_name : "C") << '\n'
             << real_utf8 << '\n'
             << ::wcwidth(0x2500) << '\n';
        const std::string bytes = text.str();
        [[maybe_unused]] ssize_t n = ::write(out[1], bytes.data(), bytes.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string bytes;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    std::istringstream in(bytes);
    Outcome o;
    std::string line;
    std::getline(in, line);
    o.decided = line == "1";
    std::getline(in, o.found.name);
    std::getline(in, line);
    o.found.utf8 = line == "1";
    std::getline(in, o.real.name);
    std::getline(in, line);
    o.real.utf8 = line == "1";
    std::getline(in, line);
    o.box_width = line.empty() ? 0 : std::stoi(line);
    return o;
}

std::vector<std::string> installed_locales()
{
    std::vector<std::string> names;
    if (FILE* pipe = ::popen("locale -a 2>/dev/null", "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, pipe)) {
            std::string name(line);
            while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
                name.pop_back();
            if (!name.empty()) names.push_back(name);
        }
        ::pclose(pipe);
    }
    return names;
}

std::string shown(const Variables& variables)
{
    std::string text;
    for (const auto& [name, value] : variables)
        text += name + "=" + (value ? "\"" + *value + "\"" : "(unset)") + " ";
    return text;
}

// Where the program decides by itself, its answer is setlocale's, name and all; the width of
// box drawing in the real locale is never the East Asian 2 (which the program would otherwise
// learn only from the C library, in the locale setlocale loads).
void expect_same_as_setlocale(const Variables& variables, bool must_decide)
{
    SCOPED_TRACE(shown(variables));
    const Outcome o = outcome_of(variables);
    if (must_decide) {
        EXPECT_TRUE(o.decided) << "left to setlocale";
    }
    if (o.decided) {
        EXPECT_EQ(o.found.name, o.real.name);
        EXPECT_EQ(o.found.utf8, o.real.utf8);
    }
    EXPECT_NE(o.box_width, 2);
}

// The variants of an installed name: its character set spelt otherwise, or left out, a
// modifier added.
std::vector<std::string> spellings_of(const std::string& name)
{
    std::vector<std::string> names{name};
    const std::size_t point = name.find('.');
    if (point == std::string::npos) return names;
    const std::string base = name.substr(0, point);
    for (const char* codeset : {".UTF-8", ".utf-8", ".Utf8", ".UTF8", "", ".", ".ISO-8859-1"})
        names.push_back(base + codeset);
    names.push_back(name + "@euro");
    const std::size_t underscore = base.find('_');
    if (underscore != std::string::npos) names.push_back(base.substr(0, underscore) + ".UTF-8");
    return names;
}

TEST(CharacterLocale, EveryInstalledLocaleAsSetlocaleFindsIt)
{
    const std::vector<std::string> locales = installed_locales();
    ASSERT_FALSE(locales.empty()) << "locale -a lists nothing";
    for (const std::string& locale : locales) {
        // Each installed name, under each variable, decided without setlocale.
        expect_same_as_setlocale({{"LANG", locale}}, true);
        expect_same_as_setlocale({{"LC_CTYPE", locale}, {"LANG", "C"}}, true);
        expect_same_as_setlocale({{"LC_ALL", locale}, {"LC_CTYPE", "C"}, {"LANG", "C"}}, true);
        for (const std::string& spelling : spellings_of(locale))
            expect_same_as_setlocale({{"LANG", spelling}}, false);
    }
}

TEST(CharacterLocale, UnusualValuesAsSetlocaleTakesThem)
{
    const std::string long_name = "en_US.UTF-8" + std::string(300, 'x');
    const Variables cases[] = {
        {},
        {{"LANG", ""}},
        {{"LC_ALL", ""}, {"LC_CTYPE", ""}, {"LANG", "C.UTF-8"}},
        {{"LC_ALL", "C"}, {"LANG", "C.UTF-8"}},
        {{"LC_ALL", "POSIX"}},
        {{"LANG", "c.utf8"}},
        {{"LANG", "C.UTF-8"}},
        {{"LANG", "en_US.UTF-8"}},
        {{"LANG", "ja_JP.UTF-8"}},
        {{"LANG", "ja_JP.eucJP"}},
        {{"LANG", "japanese"}},
        {{"LANG", "de_DE.ISO-8859-1"}},
        {{"LANG", "no_such"}},
        {{"LANG", "../etc"}},
        {{"LANG", "C.UTF-8/../C.utf8"}},
        {{"LANG", "a/b"}},
        {{"LANG", "/usr/lib/locale/C.utf8"}},
        {{"LANG", ".."}},
        {{"LANG", long_name}},
        {{"LANG", "en_US."}},
        {{"LANG", ".UTF-8"}},
        {{"LANG", "_US.UTF-8"}},
        {{"LANG", "@euro"}},
        {{"LANG", "C.UTF-8@x"}},
        {{"LANG", "C.UTF-8"}, {"LOCPATH", "/usr/lib/locale"}},
        {{"LANG", "C.UTF-8"}, {"LOCPATH", "/nonexistent"}},
        {{"LANG", "de_DE.UTF-8"}, {"LOCALE_ARCHIVE", "/nonexistent"}},
    };
    for (const Variables& variables : cases)
        expect_same_as_setlocale(variables, false);
    // The plain cases are decided without setlocale.
    for (const char* name : {"", "C", "POSIX", "C.UTF-8", "en_US.UTF-8", "../etc"})
        expect_same_as_setlocale({{"LANG", name}}, true);
}

} // namespace
