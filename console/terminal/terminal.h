// The user's terminal as the console's device: raw keys in, the screen model rendered out.
#pragma once

#include "console/device.h"

namespace console {

// Opens the terminal on first use; a non-terminal or a terminal that cannot position the
// cursor ends the program with a one-line error and status 1.
Device& terminal();

} // namespace console
