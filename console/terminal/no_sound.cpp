// A build without a sound system: every alert is the terminal's bell.
#include "console/terminal/sound_system.h"

namespace console {

std::shared_ptr<SoundSystem> default_sound_system()
{
    return nullptr;
}

} // namespace console
