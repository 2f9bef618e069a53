// Whether the sound device opens, tried in a child process: alsa-lib, its configuration and a
// sound server's client library then never take this process's memory before the first tone.
#pragma once

#include <sys/types.h>

#include <optional>

#include "console/terminal/sound_system.h"

namespace console {

struct DeviceProbe {
    pid_t child = -1;
    int answer = -1; // the read end of the pipe the child answers through
};

// Starts the child, which loads the sound system, opens its device, closes it and answers. For the
// program's thread while it is the process's only thread: a child forked beside other threads
// could find a lock of theirs held for ever. Nothing when no child can be started.
std::optional<DeviceProbe> start_device_probe(SoundSystem& system);

// Waits for the child's answer: whether the device opened; nothing when the child ended without
// answering (killed, say).
std::optional<bool> device_probe_answer(const DeviceProbe& probe);
// Ends a child that has not answered (a sound server that never does): the wait for its answer
// returns at once. For a child not yet reaped.
void kill_device_probe(const DeviceProbe& probe);
// Once it has answered or been killed.
void reap_device_probe(const DeviceProbe& probe);
// A child whose answer is not wanted (no audio thread could be started to take it): ended,
// reaped, its pipe closed.
void discard_device_probe(const DeviceProbe& probe);

} // namespace console
