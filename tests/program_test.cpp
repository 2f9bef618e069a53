// The whole program on a simulated console: navigation, the menus' screens, invalid choices, the
// six conversions, the number entry, type-ahead and the way out.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "console/screen.h"
#include "sim_console.h"
#include "tests/pages.h"

using console::Screen;
using sim::run_program;
using sim::SimConsole;
using sim::Tones;

namespace {

const Tones alert = {{2500, 200}, {1500, 200}};
const std::string& notice = pages::notice.text;

// Key codes as a script, for keys that are not characters.
std::string codes(std::initializer_list<int> keys)
{
    std::string out;
    for (int k : keys)
        out += static_cast<char>(k);
    return out;
}

Tones alerts(std::size_t count)
{
    Tones out;
    for (std::size_t i = 0; i < count; ++i)
        out.insert(out.end(), alert.begin(), alert.end());
    return out;
}

// Each screen of the program by the name the cases use, told by its first text.
struct Signature {
    const char* name;
    const pages::Page& page;
};
const Signature signatures[] = {
    {"main", pages::main_menu},
    {"temp", pages::temperature_menu},
    {"measure", pages::measurement_menu},
    {"distance", pages::distance_menu},
    {"celc_to_farn", pages::celsius_entry},
    {"farn_to_celc", pages::fahrenheit_entry},
    {"cent_to_inch", pages::centimetre_entry},
    {"inch_to_cent", pages::inch_entry},
    {"kilos_to_miles", pages::kilometre_entry},
    {"miles_to_kilos", pages::mile_entry},
    {"end", pages::end_page},
};

std::string which(const Screen& s)
{
    for (const auto& sig : signatures) {
        const pages::Text& t = sig.page.title();
        if (s.text(t.row, t.col, static_cast<int>(t.text.size())) == t.text) return sig.name;
    }
    return "?";
}

const pages::Page& page(const std::string& name)
{
    for (const auto& sig : signatures) {
        if (sig.name == name) return sig.page;
    }
    throw std::invalid_argument("no page " + name);
}

// The screen in front of the user at every key read, then the screen left at the end.
std::vector<std::string> path(SimConsole& con)
{
    std::vector<std::string> out;
    for (const auto& read : con.keys_read())
        out.push_back(which(read.screen));
    out.push_back(which(con.screen()));
    return out;
}

using pages::Text;

// The screen holds these texts in their places, blanks everywhere else, all in one attribute.
::testing::AssertionResult shows_only(const Screen& s, int attribute,
                                      const std::vector<Text>& texts)
{
    Screen expected;
    expected.textattr(attribute);
    expected.clrscr();
    for (const auto& t : texts) {
        expected.gotoxy(t.col, t.row);
        expected.write(t.text);
    }
    for (int row = 1; row <= console::rows; ++row) {
        if (s.text(row) != expected.text(row)) {
            return ::testing::AssertionFailure() << "row " << row << " is\n\"" << s.text(row)
                                                 << "\"\nnot\n\"" << expected.text(row) << "\"";
        }
        for (int column = 1; column <= console::columns; ++column) {
            if (s.at(column, row).attr != attribute) {
                return ::testing::AssertionFailure()
                       << "attribute " << int{s.at(column, row).attr} << " at column " << column
                       << ", row " << row << ", not " << attribute;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

const pages::Page* const menus[] = {&pages::main_menu, &pages::temperature_menu,
                                    &pages::measurement_menu, &pages::distance_menu};

} // namespace

TEST(Program, NavigatesByTheKeyTables)
{
    struct Case {
        std::string keys;
        std::vector<std::string> path; // screen at each key read, then the last one
        std::size_t alerts;
    };
    const Case cases[] = {
        {"4", {"main", "end"}, 0},
        {"134", {"main", "temp", "main", "end"}, 0},
        {"234", {"main", "measure", "main", "end"}, 0},
        {"334", {"main", "distance", "main", "end"}, 0},
        {"11\r34", {"main", "temp", "celc_to_farn", "temp", "main", "end"}, 0},
        {"12\r34", {"main", "temp", "farn_to_celc", "temp", "main", "end"}, 0},
        {"21\r34", {"main", "measure", "inch_to_cent", "measure", "main", "end"}, 0},
        {"22\r34", {"main", "measure", "cent_to_inch", "measure", "main", "end"}, 0},
        {"31\r34", {"main", "distance", "kilos_to_miles", "distance", "main", "end"}, 0},
        {"32\r34", {"main", "distance", "miles_to_kilos", "distance", "main", "end"}, 0},
        // After a conversion the same conversion menu comes back, not the main menu.
        {"11\r2\r34",
         {"main", "temp", "celc_to_farn", "temp", "farn_to_celc", "temp", "main", "end"},
         0},
        {"13234", {"main", "temp", "main", "measure", "main", "end"}, 0},
        {"04", {"main", "main", "end"}, 1},
        {"1434", {"main", "temp", "temp", "main", "end"}, 1},
        {"2434", {"main", "measure", "measure", "main", "end"}, 1},
        {"3434", {"main", "distance", "distance", "main", "end"}, 1},
        // A key with no character: the 0 is one invalid choice, its scan code judged by itself.
        {codes({0, 72, '4'}), {"main", "main", "main", "end"}, 2},
        {codes({0, 49, '3', '4'}), {"main", "main", "temp", "main", "end"}, 1},
        {codes({'1', 0, 80, '3', '4'}), {"main", "temp", "temp", "temp", "main", "end"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        SimConsole con(c.keys);
        run_program(con);
        EXPECT_EQ(path(con), c.path);
        EXPECT_EQ(con.tones(), alerts(c.alerts));
        EXPECT_EQ(con.exit_status(), 0);
        EXPECT_EQ(con.keys_left(), 0u);
    }
}

TEST(Program, MenusShowTheirTextsInTheirColours)
{
    for (const pages::Page* menu : menus) {
        const pages::Page& m = *menu;
        SCOPED_TRACE(m.name);
        SimConsole con(m.keys + "x");
        run_program(con);
        ASSERT_EQ(con.keys_read().size(), m.keys.size() + 1);
        const Screen& asked = con.keys_read().back().screen;
        EXPECT_TRUE(shows_only(asked, m.attr, m.texts));
        EXPECT_EQ(asked.column(), m.cursor.col);
        EXPECT_EQ(asked.row(), m.cursor.row);

        // The key is echoed after the prompt in the menu's colour, the notice over the menu.
        const std::vector<Text> with_notice = pages::refusing(m, "x").texts;
        EXPECT_TRUE(shows_only(con.screen_at_delay(200, 0), m.attr, with_notice));
        EXPECT_TRUE(shows_only(con.screen_at_delay(200, 1), m.attr, with_notice));
        EXPECT_TRUE(shows_only(con.screen_at_delay(300), m.attr, with_notice));

        // Then the menu is painted afresh.
        EXPECT_TRUE(con.keys_ran_out());
        EXPECT_EQ(con.screen(), asked);
    }
}

TEST(Program, InvalidChoiceShowsNoticeSoundsAlertPausesAndRepaints)
{
    struct Case {
        const char* menu;
        std::string key;
    };
    const Case cases[] = {
        {"main", "0"},     {"main", "5"},     {"main", "a"},    {"main", "Z"},
        {"main", " "},     {"main", "\r"},    {"main", "\x1b"}, {"main", codes({0})},
        {"main", "9"},     {"main", "!"},     {"main", "\xb1"}, {"temp", "4"},
        {"measure", "4"},  {"distance", "4"}, {"temp", "0"},    {"distance", "q"},
        {"measure", "\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.menu) + " " + ::testing::PrintToString(c.key));
        const pages::Page& m = page(c.menu);
        SimConsole con(m.keys + c.key);
        run_program(con);
        const Screen& fresh = con.keys_read().back().screen;
        ASSERT_EQ(which(fresh), c.menu);

        EXPECT_EQ(con.tones(), alert);
        EXPECT_FALSE(con.sounding());
        EXPECT_EQ(con.delay_lengths(), (std::vector<int>{200, 200, 300}));
        EXPECT_EQ(con.delays()[2].at, 400) << "the pause follows the alert";
        for (const auto& d : con.delays()) {
            EXPECT_EQ(d.screen.text(25, 20, 29), notice) << "during the delay at " << d.at;
            EXPECT_EQ(which(d.screen), c.menu) << "the menu stays under the notice";
            EXPECT_EQ(d.screen.text(24), fresh.text(24)) << "the notice scrolled the screen";
        }
        EXPECT_TRUE(con.keys_ran_out());
        EXPECT_EQ(con.screen(), fresh) << "the menu is not repainted as it was";
    }
}

TEST(Program, ConversionScreensShowValueAndResultForTwoSeconds)
{
    // The entry's keys, colours and prompt come from its page.
    struct Case {
        const char* screen;
        const char* menu;
        std::string typed;
        int result_column;
        std::string result;
    };
    const Case cases[] = {
        {"celc_to_farn", "temp", "", 17,
         "0.000 degrees celcius is equal to 32.000 degrees farenheit"},
        {"celc_to_farn", "temp", "-40", 17,
         "-40.000 degrees celcius is equal to -40.000 degrees farenheit"},
        {"celc_to_farn", "temp", "100", 17,
         "100.000 degrees celcius is equal to 212.000 degrees farenheit"},
        {"celc_to_farn", "temp", "-", 17,
         "-0.000 degrees celcius is equal to 32.000 degrees farenheit"},
        // One tab only: the result starts at column 9.
        {"farn_to_celc", "temp", "212", 9,
         "212.000 degrees farenheit is equal to 100.000 degreees celcius"},
        {"farn_to_celc", "temp", "98.6", 9,
         "98.600 degrees farenheit is equal to 37.000 degreees celcius"},
        {"farn_to_celc", "temp", "0", 9,
         "0.000 degrees farenheit is equal to -17.778 degreees celcius"},
        {"cent_to_inch", "measure", "2.54", 17, "2.540 Centimeters is equal to 1.000 Inches"},
        // 0.3937, not 1 / 2.54, which would show 393.701.
        {"cent_to_inch", "measure", "1000", 17, "1000.000 Centimeters is equal to 393.700 Inches"},
        {"cent_to_inch", "measure", "0.0004", 17, "0.000 Centimeters is equal to 0.000 Inches"},
        {"cent_to_inch", "measure", "-", 17, "-0.000 Centimeters is equal to -0.000 Inches"},
        {"inch_to_cent", "measure", "12", 17, "12.000 inches equals 30.480 centimeters"},
        {"kilos_to_miles", "distance", "1000", 17, "1000.000 Kilometers equals 621.400 miles"},
        // No colour of its own: yellow on red, inherited from the distance menu.
        {"miles_to_kilos", "distance", "1000", 17, "1000.000 MILES EQUALS 1609.300 KILOMETERS"},
        {"miles_to_kilos", "distance", "26.2", 17, "26.200 MILES EQUALS 42.164 KILOMETERS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " " + c.typed);
        const pages::Page& entry = page(c.screen);
        SimConsole con(entry.keys + c.typed + "\r");
        run_program(con);
        ASSERT_EQ(con.delay_lengths(), std::vector<int>{2000});
        const Screen& held = con.screen_at_delay(2000);
        EXPECT_EQ(which(held), c.screen);
        const Text& prompt = entry.prompt();
        EXPECT_TRUE(shows_only(
            held, entry.attr,
            {{prompt.row, prompt.col, prompt.text + c.typed}, {13, c.result_column, c.result}}));
        EXPECT_EQ(con.tones(), Tones{});
        EXPECT_EQ(which(con.screen()), c.menu) << "the menu comes back after the hold";
        EXPECT_EQ(con.now(), 2000);
    }
}

TEST(Program, EntryTakesOnlyNumberKeysAndReadsTheLeadingNumber)
{
    struct Case {
        std::string keys;
        std::string echoed;
        std::string value; // as the screen shows it
        std::size_t alerts;
    };
    const Case cases[] = {
        {"", "", "0.000", 0},
        {".", ".", "0.000", 0},
        {"-", "-", "-0.000", 0},
        {"-.", "-.", "-0.000", 0},
        {"-.5", "-.5", "-0.500", 0},
        {"5.", "5.", "5.000", 0},
        {".5", ".5", "0.500", 0},
        {"1.2.3", "1.2.3", "1.200", 0},
        {"12-3", "12-3", "12.000", 0},
        {"007", "007", "7.000", 0},
        {"--5", "--5", "-0.000", 0},
        {"1234.5678", "1234.5678", "1234.568", 0},
        // Refused keys: each sounds the alert and leaves the entry as it was.
        {"1\b2", "12", "12.000", 1},
        {codes({'1', 27, '2'}), "12", "12.000", 1},
        {"1a2", "12", "12.000", 1},
        {"1+2", "12", "12.000", 1},
        {"1 2", "12", "12.000", 1},
        {"1e2", "12", "12.000", 1},
        {"1E2", "12", "12.000", 1},
        {"1\t2", "12", "12.000", 1},
        {"1\n2", "12", "12.000", 1},
        {"+-e ", "-", "-0.000", 3},
        // A key with no character: the 0 is refused, then its scan code is judged as a key.
        {codes({0, 75}), "", "0.000", 2},         // Left: 'K'
        {codes({0, 52, '1'}), "41", "41.000", 1}, // 52 is '4'
    };
    const std::string& prompt = pages::celsius_entry.prompt().text;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        SimConsole con("11" + c.keys + "\r");
        run_program(con);
        EXPECT_EQ(con.tones(), alerts(c.alerts));
        const Screen& held = con.screen_at_delay(2000);
        EXPECT_EQ(held.text(12), std::string(16, ' ') + prompt + c.echoed +
                                     std::string(80 - 16 - prompt.size() - c.echoed.size(), ' '));
        EXPECT_EQ(held.text(13, 17, static_cast<int>(c.value.size()) + 17),
                  c.value + " degrees celcius ");
    }
}

TEST(Program, RefusedKeyLeavesTheTypedTextOnScreenDuringItsAlert)
{
    const std::string& prompt = pages::celsius_entry.prompt().text;
    for (const char* refused : {"\b", "\x1b", "a", "+", " ", "e"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(refused)));
        SimConsole con(std::string("11") + "1." + refused + "5\r");
        run_program(con);
        for (std::size_t i = 0; i < 2; ++i) {
            const Screen& during = con.screen_at_delay(200, i);
            EXPECT_TRUE(shows_only(during, pages::celsius_entry.attr, {{12, 17, prompt + "1."}}));
            EXPECT_EQ(during.column(), 17 + static_cast<int>(prompt.size()) + 2);
        }
        EXPECT_EQ(con.screen_at_delay(2000).text(13, 17, 5), "1.500");
    }
}

TEST(Program, KeysTypedDuringAnAlertAreReadInOrderAfterIt)
{
    SimConsole con("11a");
    con.type_at(100, "b5\r");
    run_program(con);
    struct Read {
        int code;
        long at;
        bool operator==(const Read&) const = default;
    };
    std::vector<Read> reads;
    for (const auto& r : con.keys_read())
        reads.push_back({r.code, r.at});
    const std::vector<Read> expected = {{'1', 0},   {'1', 0},   {'a', 0},
                                        {'b', 400}, {'5', 800}, {'\r', 800}};
    EXPECT_EQ(reads, expected);
    EXPECT_EQ(con.tones(), alerts(2));
    EXPECT_EQ(con.screen_at_delay(2000).text(13, 17, 5), "5.000");
}

TEST(Program, KeyTypedDuringTheNoticeIsTheNextChoice)
{
    SimConsole con("0");
    con.type_at(100, "1");
    con.type_at(300, "3");
    con.type_at(650, "4");
    run_program(con);
    EXPECT_EQ(path(con), (std::vector<std::string>{"main", "main", "temp", "main", "end"}));
    EXPECT_EQ(con.keys_read()[1].at, 700) << "read when the pause is over";
    EXPECT_EQ(con.exit_status(), 0);
}

TEST(Program, KeysTypedDuringTheHoldAreReadByTheMenuAfterIt)
{
    SimConsole con("115\r");
    con.type_at(500, "3");
    con.type_at(1500, "4");
    run_program(con);
    ASSERT_EQ(con.keys_read().size(), 6u);
    EXPECT_EQ(con.keys_read()[4].at, 2000);
    EXPECT_EQ(which(con.keys_read()[4].screen), "temp");
    EXPECT_EQ(con.screen_at_delay(2000).text(13, 17, 5), "5.000") << "the hold was cut short";
    EXPECT_EQ(con.exit_status(), 0);
}

TEST(Program, EntryStopsAtSeventyNineCharacters)
{
    // 79 accepted characters make the value 1; a digit beyond them would make it 12 or more.
    const std::string accepted = std::string(78, '0') + "1";
    SimConsole con("11" + accepted + "23\r");
    run_program(con);
    EXPECT_EQ(con.tones(), alerts(2));
    const std::string& prompt = pages::celsius_entry.prompt().text;
    // The prompt ends at column 57; the entry runs on to column 56 of row 13.
    EXPECT_TRUE(
        shows_only(con.screen_at_delay(2000), pages::celsius_entry.attr,
                   {{12, 17, prompt + accepted.substr(0, 23)},
                    {13, 1, accepted.substr(23)},
                    {14, 17, "1.000 degrees celcius is equal to 33.800 degrees farenheit"}}));
}

TEST(Program, ThousandRoundTripsLeaveItWorking)
{
    std::string keys;
    for (int i = 0; i < 1000; ++i)
        keys += "13";
    SimConsole con(keys + "11100\r34");
    run_program(con);
    ASSERT_EQ(con.exit_status(), 0);
    const auto& reads = con.keys_read();
    ASSERT_EQ(reads.size(), 2000u + 8u);
    EXPECT_EQ(reads[2000].screen, reads[0].screen) << "the main menu changed";
    EXPECT_EQ(reads[2001].screen, reads[1].screen) << "the temperature menu changed";
    EXPECT_EQ(con.screen_at_delay(2000).text(13, 17, 61),
              "100.000 degrees celcius is equal to 212.000 degrees farenheit");
    EXPECT_EQ(con.tones(), Tones{});
}

TEST(Program, ExitLeavesOnlyTheClosingTextInWhiteOnBlue)
{
    for (const char* keys : {"4", "334", "11\r34", "04"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(keys)));
        SimConsole con(std::string(keys) + "1");
        run_program(con);
        EXPECT_EQ(con.exit_status(), 0);
        EXPECT_TRUE(shows_only(con.screen(), pages::end_page.attr, pages::end_page.texts));
        EXPECT_EQ(con.keys_left(), 1u) << "a key was read after the end";
        EXPECT_FALSE(con.sounding());
    }
}
