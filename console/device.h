// What the console's operations run on: the screen model plus a place that shows it, a
// keyboard, a speaker and a clock. Each platform provides one (the terminal, the browser);
// tests attach another.
#pragma once

#include "console/screen.h"

namespace console {

class Device {
  public:
    virtual ~Device() = default;

    Screen& screen() { return screen_; }

    // The screen model has changed (called after every operation that draws): the platform
    // brings what the user sees to it before anything next waits, a key, a delay or a tone.
    virtual void screen_changed() = 0;
    // Blocks until a key code is available and returns it (0-255).
    virtual int next_key() = 0;
    // The same for the key that getche() shows as it is typed: a platform may fit its keyboard
    // to the kind of key the program waits for.
    virtual int next_echoed_key() { return next_key(); }
    virtual void sound(int hertz) = 0;
    virtual void nosound() = 0;
    virtual void delay(int milliseconds) = 0;
    [[noreturn]] virtual void exit(int status) = 0;

  private:
    Screen screen_;
};

// The device the operations work on. Without one attached, the first operation opens the
// platform's own: the user's terminal, or the page in a browser.
void attach(Device& device);
void detach();

// Defined by the platform the program is built for.
Device& platform_device();

} // namespace console
