// Keys a terminal reports by their character and modifiers rather than by their bytes: kitty's
// keyboard protocol (CSI code ; modifiers u) and xterm's modifyOtherKeys (CSI 27 ; modifiers ;
// code ~), as the PC would type them.
#pragma once

#include "console/pc_keys.h"
#include "console/terminal/csi_parameters.h"

namespace console::keys {

// Whether a complete control sequence with this final and these parameters is a key in one of
// those forms; if so, its codes (none for a key the PC has not, or a key released) are added.
bool decode_reported_key(char final, const Parameters& parameters, pc_keys::Codes& codes);

} // namespace console::keys
