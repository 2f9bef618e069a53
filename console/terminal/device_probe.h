// Whether the sound device opens, tried in a child process: alsa-lib, its configuration and a
// sound server's client library then never take this process's memory before the first tone.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace console {

struct DeviceProbe {
    pid_t child = -1;
    int answer = -1; // the read end of the pipe the child answers through
};

// Starts the child, which loads the library, opens the device, closes it and answers. For the
// program's thread while it is the process's only thread: a child forked beside other threads
// could find a lock of theirs held for ever. Nothing when no child can be started.
std::optional<DeviceProbe> start_device_probe(const std::string& library,
                                              const std::string& device);

// Waits for the child's answer: whether the device opened; nothing when the child ended without
// answering (killed, say).
std::optional<bool> device_probe_answer(const DeviceProbe& probe);
// Ends a child that has not answered (a sound server that never does): the wait for its answer
// returns at once. For a child not yet reaped.
void kill_device_probe(const DeviceProbe& probe);
// Once it has answered or been killed.
void reap_device_probe(const DeviceProbe& probe);

} // namespace console
