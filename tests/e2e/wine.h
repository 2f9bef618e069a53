// The Windows build run by wine in the harness's pseudo-terminal: wine's console host draws
// the console as escape sequences. The prefix (WINEPREFIX) and ALSA's configuration are passed
// on from the caller's environment.
#pragma once

#include <cstdlib>
#include <string>

#include "harness.h"

namespace e2e {

inline constexpr const char* wine_program = "/usr/bin/wine";

inline Options under_wine(const std::string& exe)
{
    Options options;
    options.program = wine_program;
    options.args = {exe};
    options.env = {{"WINEDEBUG", "-all"}};
    for (const char* name : {"WINEPREFIX", "ALSA_CONFIG_PATH"})
        if (const char* value = std::getenv(name)) options.env.push_back({name, value});
    return options;
}

} // namespace e2e
