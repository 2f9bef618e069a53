// The user's character set as the C library gives it: UTF-8 or not, by the environment's
// locale, and the C locale's ASCII where the one named is not installed.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <iostream>
#include <string>

#include "console/terminal/character_set.h"

namespace {

using console::character_locale;

bool installed(const char* name)
{
    const char* before = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = before ? before : "C";
    const bool ok = std::setlocale(LC_CTYPE, name) != nullptr;
    std::setlocale(LC_CTYPE, saved.c_str());
    return ok;
}

TEST(CharacterSet, ByTheEnvironmentsLocale)
{
    struct Case {
        const char* lc_all;   // null: unset
        const char* lc_ctype; // null: unset
        const char* lang;     // null: unset
        const char* name;
        bool utf8;
    };
    const Case cases[] = {
        {"C.UTF-8", nullptr, nullptr, "C.UTF-8", true},
        {"C", nullptr, nullptr, "C", false},
        {nullptr, "C.UTF-8", "C", "C.UTF-8", true},
        {nullptr, nullptr, "C.UTF-8", "C.UTF-8", true},
        {"C", "C.UTF-8", "C.UTF-8", "C", false}, // LC_ALL comes first
        {nullptr, nullptr, nullptr, "C", false},
        {"xx_XX.UTF-8", nullptr, nullptr, "C", false}, // not installed: the C locale's ASCII
        {"de_DE.UTF-8", nullptr, nullptr, "de_DE.UTF-8", true},
        {"ja_JP.UTF-8", nullptr, nullptr, "ja_JP.UTF-8", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lc_all ? c.lc_all : "-") + " " +
                     (c.lc_ctype ? c.lc_ctype : "-") + " " + (c.lang ? c.lang : "-"));
        if (c.utf8 && !installed(c.name)) {
            std::cout << c.name << " is not installed (scripts/deps makes it); case skipped\n";
            continue;
        }
        for (const auto& [variable, value] :
             {std::pair{"LC_ALL", c.lc_all}, {"LC_CTYPE", c.lc_ctype}, {"LANG", c.lang}}) {
            if (value)
                ::setenv(variable, value, 1);
            else
                ::unsetenv(variable);
        }
        const auto locale = character_locale();
        EXPECT_EQ(locale.name, c.name);
        EXPECT_EQ(locale.utf8, c.utf8);
        std::setlocale(LC_CTYPE, "C");
    }
}

} // namespace
