// The whole program under a flood of keys on the simulated console, and bad input at the edges:
// a paste far longer than the number entry takes, keys that arrive during each pause.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/screen.h"
#include "sim_console.h"
#include "tests/pages.h"

using console::Screen;
using sim::run_program;
using sim::SimConsole;
using sim::Tones;

// --- The heap in use ------------------------------------------------------------------------
// The bytes the program holds from malloc and new: the C library's count, or the sanitizer's,
// whose allocator replaces the C library's.
#include "tests/sanitizers.h"

#ifdef UNITMENU_SANITIZED
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

namespace {

std::size_t heap_in_use()
{
#ifdef UNITMENU_SANITIZED
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

} // namespace

namespace {

const Tones alert = {{2500, 200}, {1500, 200}};

Tones alerts(std::size_t count)
{
    Tones out;
    for (std::size_t i = 0; i < count; ++i)
        out.insert(out.end(), alert.begin(), alert.end());
    return out;
}

// Each screen of the program, told by a text that only it shows.
struct Title {
    int row, column;
    std::string_view text;
};
Title title_of(const pages::Page& page)
{
    return {page.title().row, page.title().col, page.title().text};
}
const Title titles[] = {
    title_of(pages::main_menu),        title_of(pages::temperature_menu),
    title_of(pages::measurement_menu), title_of(pages::distance_menu),
    title_of(pages::celsius_entry),    title_of(pages::fahrenheit_entry),
    title_of(pages::centimetre_entry), title_of(pages::inch_entry),
    title_of(pages::kilometre_entry),  title_of(pages::mile_entry),
    title_of(pages::end_page),
};
const Title& end_of_program = titles[std::size(titles) - 1];

bool has_title(const Screen& screen, const Title& title)
{
    for (std::size_t i = 0; i < title.text.size(); ++i) {
        if (screen.at(title.column + static_cast<int>(i), title.row).ch != title.text[i])
            return false;
    }
    return true;
}

// Which of the program's screens is shown: an index into titles, or no_screen. Cell by cell,
// without allocating, as it runs at every key.
constexpr std::size_t no_screen = std::size(titles);
std::size_t which(const Screen& screen)
{
    const auto* found = std::find_if(std::begin(titles), std::end(titles),
                                     [&](const Title& title) { return has_title(screen, title); });
    return static_cast<std::size_t>(found - std::begin(titles));
}

std::string dump(const Screen& screen)
{
    std::string out;
    for (int row = 1; row <= console::rows; ++row)
        out += screen.text(row) + "\n";
    return out;
}

// Keys as a user hammering the keyboard types them, weighted towards those that lead somewhere:
// the menu choices, the keys of a number, Enter, and now and then any code at all or a key
// without a character (0 and a scan code).
class RandomKeys {
  public:
    int next()
    {
        if (pending_scan_ >= 0) return std::exchange(pending_scan_, -1);
        switch (kind_(random_)) {
        case 0: return "1233"[byte_(random_) % 4];
        case 1: return '4';
        case 2: return "0123456789.-"[byte_(random_) % 12];
        case 3: return 13;
        case 4: return byte_(random_);
        default: pending_scan_ = scan_codes[byte_(random_) % std::size(scan_codes)]; return 0;
        }
    }

  private:
    static constexpr int scan_codes[] = {59, 72, 75, 77, 80, 71, 79, 83, 115, 133, 49};
    std::mt19937 random_{20240521};
    std::discrete_distribution<int> kind_{40, 1, 30, 10, 15, 4};
    std::uniform_int_distribution<int> byte_{0, 255};
    int pending_scan_ = -1;
};

// The simulated console for a soak: keys come from RandomKeys until the count is reached, and
// nothing is recorded, so that memory stays what the program itself needs. Checks at every key
// read and every pause that a screen of the program is shown, and that every tone belongs to a
// whole alert.
class SoakConsole : public SimConsole {
  public:
    explicit SoakConsole(long keys) : keys_(keys) { memory_.reserve(samples + 1); }

    int next_key() override
    {
        if (typed_ == keys_) throw sim::KeysExhausted();
        check_screen("a key read");
        if (typed_ % (keys_ / samples + 1) == 0) memory_.push_back(heap_in_use());
        ++typed_;
        return random_.next();
    }
    void delay(int milliseconds) override
    {
        check_screen("a pause");
        const bool in_alert = tone_ != silent;
        if ((in_alert && milliseconds != 200) ||
            (!in_alert && milliseconds != 300 && milliseconds != 2000))
            fail("a pause of " + std::to_string(milliseconds) + " ms");
        now_ += milliseconds;
    }
    // An alert is 2500 Hz, then 1500 Hz, then silence; nothing else is ever sounded.
    void sound(int hertz) override
    {
        if (tone_ == silent && hertz == 2500) {
            tone_ = high;
        } else if (tone_ == high && hertz == 1500) {
            tone_ = low;
        } else {
            fail("a tone of " + std::to_string(hertz) + " Hz");
        }
    }
    void nosound() override
    {
        if (tone_ != low) fail("silence in the middle of an alert");
        tone_ = silent;
        ++alerts_;
    }
    [[noreturn]] void exit(int status) override
    {
        if (status != 0) fail("exit status " + std::to_string(status));
        if (!has_title(screen(), end_of_program)) fail("the program ended on another screen");
        ++exits_;
        ++seen_[which(screen())];
        SimConsole::exit(status);
    }

    long typed() const { return typed_; }
    long exits() const { return exits_; }
    long alerts() const { return alerts_; }
    long now() const { return now_; }
    const std::string& failure() const { return failure_; }
    const std::vector<std::size_t>& memory() const { return memory_; }
    // How often each screen was in front of the user at a key read, a pause or the end.
    const std::array<long, std::size(titles)>& seen() const { return seen_; }

    static constexpr long samples = 10;

  private:
    void check_screen(const char* when)
    {
        const std::size_t shown = which(screen());
        if (shown == no_screen) fail(std::string("no screen of the program at ") + when);
        ++seen_[shown];
    }
    // Stops the soak at the first fault, keeping what was on the screen.
    void fail(const std::string& what)
    {
        if (failure_.empty())
            failure_ = what + " after " + std::to_string(typed_) + " keys:\n" + dump(screen());
        typed_ = keys_;
        throw sim::KeysExhausted();
    }

    enum Tone { silent, high, low };
    RandomKeys random_;
    long keys_;
    long typed_ = 0;
    long exits_ = 0;
    long alerts_ = 0;
    long now_ = 0;
    Tone tone_ = silent;
    std::string failure_;
    std::vector<std::size_t> memory_;
    std::array<long, std::size(titles)> seen_{};
};

// A million by default; UNITMENU_SOAK_KEYS sets another count (a longer soak, or a shorter one
// where a slow build makes a million take too long).
long soak_keys()
{
    const char* keys = std::getenv("UNITMENU_SOAK_KEYS");
    return keys != nullptr ? std::max(1L, std::atol(keys)) : 1'000'000;
}

TEST(Soak, RandomKeysAlwaysLeaveTheProgramOnOneOfItsScreensInFlatMemory)
{
    const long keys = soak_keys();
    SoakConsole con(keys);
    while (con.typed() < keys)
        run_program(con); // until '4' in the main menu, or the keys run out
    ASSERT_EQ(con.failure(), "");
    EXPECT_EQ(con.typed(), keys);
    // The keys drove the program everywhere: every screen came up, the program ended many
    // times and sounded many alerts.
    std::printf("%ld keys: %ld runs ended by '4', %ld alerts, %ld s of virtual time\n", keys,
                con.exits(), con.alerts(), con.now() / 1000);
    if (keys >= 100'000) {
        for (std::size_t i = 0; i < std::size(titles); ++i)
            EXPECT_GT(con.seen()[i], keys / 1000) << titles[i].text;
        EXPECT_GT(con.exits(), 100);
        EXPECT_GT(con.alerts(), keys / 10);
    }
    // The heap at every tenth of the way is what it was at the first tenth.
    const auto& memory = con.memory();
    ASSERT_GE(memory.size(), 3u);
    for (std::size_t i = 2; i < memory.size(); ++i)
        EXPECT_LE(memory[i], memory[1])
            << "the heap grew by sample " << i << " of " << memory.size();
}

// --- Bad input at the edges -----------------------------------------------------------------

// A paste far longer than the entry takes: the first 79 characters are kept and shown, every
// one after them is refused with its own alert, and every key of the paste is read, in order,
// with the keys after it still reaching the menus.
TEST(Edges, APasteOfThousandsOfDigitsKeepsSeventyNineAndAlertsForEachOfTheRest)
{
    constexpr std::size_t pasted = 3000;
    constexpr std::size_t kept = 79;
    const std::string script = "11" + std::string(pasted, '7') + "\r" + "3" + "4";
    SimConsole con(script);
    run_program(con);

    EXPECT_EQ(con.exit_status(), 0);
    EXPECT_EQ(con.keys_left(), 0u);
    EXPECT_EQ(con.keys_read().size(), script.size());
    EXPECT_EQ(con.tones(), alerts(pasted - kept));

    // The prompt ends at column 57 of row 12; the digits run on to column 80 and then on row 13.
    const Screen& result = con.screen_at_delay(2000);
    EXPECT_EQ(result.text(12, 58), std::string(23, '7'));
    EXPECT_EQ(result.text(13), std::string(kept - 23, '7') + std::string(80 - (kept - 23), ' '));
    // The value read is that of the 79 digits kept; its start fills row 14 from column 17.
    char value[128];
    std::snprintf(value, sizeof value, "%0.3lf",
                  std::strtod(std::string(kept, '7').c_str(), nullptr));
    EXPECT_EQ(result.text(14, 17), std::string(value).substr(0, 64));
}

// A key typed during a pause waits in the queue and is the next key read once the pause is
// over: in each of the alert's two tones, in the pause after a menu's notice, while a result is
// shown, and in the alert of the number entry.
TEST(Edges, AKeyTypedDuringAnyPauseIsReadWhenThePauseEnds)
{
    struct Case {
        const char* pause;
        const char* ahead; // typed before the program starts
        long at;           // when the late keys are typed
        const char* late;
        long read_at;       // when the first late key is read
        Title reader;       // the screen that reads it
        std::size_t alerts; // in the whole run
    };
    const Title& main_menu = titles[0];
    const Title& temperature = titles[1];
    const Title& celcius = titles[4];
    const Title& farenheit = titles[5];
    const Case cases[] = {
        // '0' is refused at 0 ms: tones from 0 and 200 ms, the pause from 400 to 700 ms.
        {"the menu alert's first tone", "0", 100,
         "1"
         "3"
         "4",
         700, main_menu, 1},
        {"the menu alert's second tone", "0", 300,
         "1"
         "3"
         "4",
         700, main_menu, 1},
        {"the pause after the notice", "0", 550,
         "1"
         "3"
         "4",
         700, main_menu, 1},
        // The result of an empty entry is shown from 0 to 2000 ms.
        {"the result", "11\r", 1000,
         "2"
         "\r"
         "3"
         "4",
         2000, temperature, 0},
        // 'x' is refused in the entry at 0 ms: tones from 0 and 200 ms.
        {"the entry's first tone", "11x", 150,
         "5"
         "\r"
         "3"
         "4",
         400, celcius, 1},
        {"the entry's second tone", "12x", 350,
         "5"
         "\r"
         "3"
         "4",
         400, farenheit, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pause);
        SimConsole con(c.ahead);
        con.type_at(c.at, c.late);
        run_program(con);
        EXPECT_EQ(con.exit_status(), 0);
        EXPECT_EQ(con.keys_left(), 0u);
        const std::size_t first_late = std::string_view(c.ahead).size();
        ASSERT_EQ(con.keys_read().size(), first_late + std::string_view(c.late).size());
        const auto& read = con.keys_read()[first_late];
        EXPECT_EQ(read.code, c.late[0]);
        EXPECT_EQ(read.at, c.read_at);
        EXPECT_TRUE(has_title(read.screen, c.reader)) << dump(read.screen);
        EXPECT_EQ(con.tones(), alerts(c.alerts));
    }
}

} // namespace
