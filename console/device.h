// What the console's operations run on: the screen model plus a place that shows it, a
// keyboard, a speaker and a clock. The real terminal is one device; tests attach another.
#pragma once

#include "console/screen.h"

namespace console {

class Device {
  public:
    virtual ~Device() = default;

    Screen& screen() { return screen_; }

    // Brings what the user sees to the screen model; called after every operation.
    virtual void show() = 0;
    // Blocks until a key code is available and returns it (0-255).
    virtual int next_key() = 0;
    virtual void sound(int hertz) = 0;
    virtual void nosound() = 0;
    virtual void delay(int milliseconds) = 0;
    [[noreturn]] virtual void exit(int status) = 0;

  private:
    Screen screen_;
};

// The device the operations work on. Without one attached, the first operation opens the
// user's terminal.
void attach(Device& device);
void detach();

} // namespace console
