// The operations the program calls, each applied to the screen model and then shown at once.
#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "console/device.h"

namespace console {

namespace {

// Not owned: nothing here deletes the device, so one passed to attach() must outlive its use or be
// detached first.
Device* attached = nullptr;

// Looked up on every operation, so a device attached midway takes effect at the next call; after
// detach() the next operation falls back to the platform's.
Device& device()
{
    if (attached == nullptr) attached = &platform_device();
    return *attached;
}

} // namespace

void attach(Device& device)
{
    attached = &device;
}
void detach()
{
    attached = nullptr;
}

void textattr(int attribute)
{
    device().screen().textattr(attribute);
    device().screen_changed();
}

void clrscr()
{
    device().screen().clrscr();
    device().screen_changed();
}

void gotoxy(int column, int row)
{
    device().screen().gotoxy(column, row);
    device().screen_changed();
}

int printf(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    // The first vsnprintf uses up args, so a second pass over the arguments needs its own copy.
    va_copy(again, args);
    char small[256];
    int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return length;
    }
    std::vector<char> large;
    const char* text = small;
    // The length leaves out the terminating null: 255 characters still fit in small, while 256
    // need a 257-byte buffer and a second formatting.
    if (static_cast<std::size_t>(length) >= sizeof small) {
        large.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(large.data(), large.size(), format, again);
        text = large.data();
    }
    va_end(again);
    device().screen().write({text, static_cast<std::size_t>(length)});
    device().screen_changed();
    return length;
}

int getch()
{
    return device().next_key();
}

int getche()
{
    // The key is waited for before the model is touched; its echo is then shown before the caller
    // gets it.
    int key = device().next_echoed_key();
    device().screen().echo(static_cast<std::uint8_t>(key));
    device().screen_changed();
    return key;
}

void sound(int hertz)
{
    device().sound(hertz);
}
void nosound()
{
    device().nosound();
}
void delay(int milliseconds)
{
    device().delay(milliseconds);
}
void exit(int status)
{
    device().exit(status);
    // The device's exit never returns; the compiler cannot see that through the virtual call.
    __builtin_unreachable();
}

} // namespace console
