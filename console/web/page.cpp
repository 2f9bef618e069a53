#include "console/web/page.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <deque>

#include "console/cp437.h"
#include "console/device.h"
#include "console/web/keyboard.h"

// What the page provides (page_library.js). The waits suspend the program and let the page
// run until they are over.
extern "C" {
// Shows the 80x25 cells (character, attribute) and the cursor.
void unitmenu_page_present(const console::Cell* cells, int column, int row);
// Returns once a key has come since the last call (unitmenu_key or unitmenu_text). echoed: the
// key is one that getche() shows (this program's menus take their choice so); else getch()'s,
// which the program shows itself or not at all (its number entry).
void unitmenu_page_wait_for_key(bool echoed);
// The page's clock in milliseconds, and a wait until a time on it.
double unitmenu_page_now();
void unitmenu_page_sleep_until(double milliseconds);
// A tone from that time on the program's clock (0: silence).
void unitmenu_page_tone(int hertz, double milliseconds);
// Lets the page have a turn (its events, a frame) and returns.
void unitmenu_page_yield();
// The program has ended: the page says so; the waits that follow never return.
void unitmenu_page_ended(int status);
void unitmenu_page_wait_forever();
}

namespace console {
namespace {

static_assert(sizeof(Cell) == 2, "the page reads the cells as pairs of bytes");

// A delay that starts this long after the clock's last point is measured from now: the page
// was held (a hidden tab's timers run late) and the program's time starts again.
constexpr double held_after_milliseconds = 50;
// Keys typed ahead are taken without a wait; after this long the page gets a turn all the same,
// so that a long paste never holds the page (its frames, its other keys) back.
constexpr double longest_run_milliseconds = 8;

class Page final : public Device {
  public:
    void screen_changed() override { frame_due_ = true; }
    int next_key() override { return take_key(false); }
    int next_echoed_key() override { return take_key(true); }
    void sound(int hertz) override
    {
        present();
        unitmenu_page_tone(hertz, clock_);
    }
    void nosound() override
    {
        present();
        unitmenu_page_tone(0, clock_);
    }
    void delay(int milliseconds) override;
    [[noreturn]] void exit(int status) override;

    void queue(const web::Codes& codes) { keys_.insert(keys_.end(), codes.begin(), codes.end()); }

  private:
    void present();
    int take_key(bool echoed);

    std::deque<std::uint8_t> keys_; // typed ahead: every key kept, in order
    bool frame_due_ = false;
    double page_had_turn_ = 0; // when the program last waited and the page ran
    // The program's clock: the time of the last key, then moved on by each delay exactly, so
    // that the tones it starts and stops are exactly as long as the program says.
    double clock_ = 0;
};

Page& page()
{
    static Page the_page;
    return the_page;
}

// The page is brought to the model before anything waits, so that the operations that
// follow one another without a pause are shown together.
void Page::present()
{
    if (!frame_due_) return;
    frame_due_ = false;
    unitmenu_page_present(&screen().at(1, 1), screen().column(), screen().row());
}

// A key typed ahead is taken at once, without drawing what it answers: the browser shows only
// what stands at its next frame, and that is drawn when the program next waits or yields.
int Page::take_key(bool echoed)
{
    if (keys_.empty()) {
        present();
        while (keys_.empty())
            unitmenu_page_wait_for_key(echoed);
        page_had_turn_ = unitmenu_page_now();
    } else if (unitmenu_page_now() - page_had_turn_ > longest_run_milliseconds) {
        present();
        unitmenu_page_yield();
        page_had_turn_ = unitmenu_page_now();
    }
    const std::uint8_t key = keys_.front();
    keys_.pop_front();
    clock_ = unitmenu_page_now();
    return key;
}

void Page::delay(int milliseconds)
{
    present();
    const double now = unitmenu_page_now();
    if (now - clock_ > held_after_milliseconds) clock_ = now;
    clock_ += std::max(milliseconds, 0);
    unitmenu_page_sleep_until(clock_);
    page_had_turn_ = unitmenu_page_now();
}

void Page::exit(int status)
{
    present();
    unitmenu_page_tone(0, clock_);
    unitmenu_page_ended(status);
    for (;;)
        unitmenu_page_wait_forever();
}

} // namespace

Device& platform_device()
{
    return page();
}

} // namespace console

extern "C" {

EMSCRIPTEN_KEEPALIVE bool unitmenu_key(const char* key, const char* code, unsigned modifiers)
{
    const console::web::Codes codes = console::web::key_codes({key, code, modifiers});
    if (codes.empty()) return false;
    console::page().queue(codes);
    return true;
}

EMSCRIPTEN_KEEPALIVE unsigned unitmenu_glyph(int code)
{
    return static_cast<unsigned>(console::cp437::to_unicode(static_cast<std::uint8_t>(code)));
}

EMSCRIPTEN_KEEPALIVE void unitmenu_text(const char* utf8)
{
    console::page().queue(console::web::text_codes(utf8));
}
}
