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

// An alert is two tones in this order. The second number of a tone matches the 200 ms delay that
// the tests see while it sounds, so one alert takes 400 ms of simulated time; the times expected
// further down, such as 400, 700 and 800, are built on that.
const Tones alert = {{2500, 200}, {1500, 200}};

// Key codes as a script, for keys that are not characters.
std::string codes(std::initializer_list<int> keys)
{
    // A key code of 0 must survive as a character of the script. A string literal holding it would
    // end there when turned into a std::string, whereas appending character by character keeps it:
    // codes({0, 72, '4'}) has length 3.
    std::string out;
    for (int k : keys)
        out += static_cast<char>(k);
    return out;
}

// The tones lie flat in one list, as the console records them, so alerts(2) holds four tones and
// alerts(0) is empty. Comparing with the whole list catches a missing alert, an extra one and
// tones in the wrong order.
Tones alerts(std::size_t count)
{
    Tones out;
    for (std::size_t i = 0; i < count; ++i)
        out.insert(out.end(), alert.begin(), alert.end());
    return out;
}

using pages::Page;
using pages::Text;

// The name of the page the screen shows, told by its first text.
std::string which(const Screen& s)
{
    // The title is compared at its own place and over its own length, so whatever else is on the
    // screen, such as an echoed key or a result, does not matter. The first match in pages::all
    // wins, so two pages must not share a title text at the same place.
    for (const Page* page : pages::all) {
        const Text& t = page->title();
        if (s.text(t.row, t.col, static_cast<int>(t.text.size())) == t.text) return page->name;
    }
    return "no page";
}

// Pages are compared by name rather than by address, so that a failed comparison with path()
// prints readable names.
std::vector<std::string> names(std::initializer_list<const Page*> path)
{
    std::vector<std::string> out;
    for (const Page* page : path)
        out.push_back(page->name);
    return out;
}

// The page in front of the user at every key read, then the page left at the end.
std::vector<std::string> path(SimConsole& con)
{
    // The result has one entry more than there were keys read. For the script "4" the main menu is
    // on screen at the one read and the closing page at the end, which gives two names. A screen
    // that passes without a key being read, such as the hold after a conversion, does not appear.
    std::vector<std::string> out;
    for (const auto& read : con.keys_read())
        out.push_back(which(read.screen));
    out.push_back(which(con.screen()));
    return out;
}

// The screen holds the page's texts in their places, blanks everywhere else, all in its
// attribute; the cursor is left to the caller.
::testing::AssertionResult shows_only(const Screen& s, const Page& page)
{
    // The expected screen is drawn from the page's table, then whole rows are compared, blanks
    // included, so a stray character outside the page's texts fails as well. Text goes first
    // because a wrong row says more than a wrong attribute. Mind the argument order: text() takes
    // the row first, at() the column.
    Screen expected;
    pages::draw(expected, page);
    const int attribute = page.attr;
    for (int row = 1; row <= console::rows; ++row) {
        if (s.text(row) != expected.text(row)) {
            return ::testing::AssertionFailure() << "row " << row << " is\n\"" << s.text(row)
                                                 << "\"\nnot\n\"" << expected.text(row) << "\"";
        }
        for (int column = 1; column <= console::columns; ++column) {
            if (s.at(column, row).attr != attribute) {
                // Converting to int makes the attribute print as a number, even if it is stored in
                // a character-sized type.
                return ::testing::AssertionFailure()
                       << "attribute " << int{s.at(column, row).attr} << " at column " << column
                       << ", row " << row << ", not " << attribute;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

const Page* const menus[] = {&pages::main_menu, &pages::temperature_menu, &pages::measurement_menu,
                             &pages::distance_menu};

} // namespace

TEST(Program, NavigatesByTheKeyTables)
{
    using namespace pages;
    // The path member only refers to an array of pointers. Brace initialisation of this plain
    // aggregate keeps those arrays alive as long as the table; with a constructor taking the list
    // they would be gone once the constructor returned.
    struct Case {
        std::string keys;
        std::initializer_list<const Page*> path; // page at each key read, then the last one
        std::size_t alerts;
    };
    // Each script ends with the 4 that leaves the main menu. For "11\r34" the keys are: 1 to the
    // temperature menu, 1 to the Celsius entry, Enter on an empty entry, 3 back to the main menu,
    // 4 out. In the rows with a 0 key, 72 is 'H' and 80 is 'P', both refused, but 49 is '1' and so
    // opens the temperature menu with a single alert.
    const Case cases[] = {
        {"4", {&main_menu, &end_page}, 0},
        {"134", {&main_menu, &temperature_menu, &main_menu, &end_page}, 0},
        {"234", {&main_menu, &measurement_menu, &main_menu, &end_page}, 0},
        {"334", {&main_menu, &distance_menu, &main_menu, &end_page}, 0},
        {"11\r34",
         {&main_menu, &temperature_menu, &celsius_entry, &temperature_menu, &main_menu, &end_page},
         0},
        {"12\r34",
         {&main_menu, &temperature_menu, &fahrenheit_entry, &temperature_menu, &main_menu,
          &end_page},
         0},
        {"21\r34",
         {&main_menu, &measurement_menu, &inch_entry, &measurement_menu, &main_menu, &end_page},
         0},
        {"22\r34",
         {&main_menu, &measurement_menu, &centimetre_entry, &measurement_menu, &main_menu,
          &end_page},
         0},
        {"31\r34",
         {&main_menu, &distance_menu, &kilometre_entry, &distance_menu, &main_menu, &end_page},
         0},
        {"32\r34",
         {&main_menu, &distance_menu, &mile_entry, &distance_menu, &main_menu, &end_page},
         0},
        // After a conversion the same conversion menu comes back, not the main menu.
        {"11\r2\r34",
         {&main_menu, &temperature_menu, &celsius_entry, &temperature_menu, &fahrenheit_entry,
          &temperature_menu, &main_menu, &end_page},
         0},
        {"13234",
         {&main_menu, &temperature_menu, &main_menu, &measurement_menu, &main_menu, &end_page},
         0},
        {"04", {&main_menu, &main_menu, &end_page}, 1},
        {"1434", {&main_menu, &temperature_menu, &temperature_menu, &main_menu, &end_page}, 1},
        {"2434", {&main_menu, &measurement_menu, &measurement_menu, &main_menu, &end_page}, 1},
        {"3434", {&main_menu, &distance_menu, &distance_menu, &main_menu, &end_page}, 1},
        // A key with no character: the 0 is one invalid choice, its scan code judged by itself.
        {codes({0, 72, '4'}), {&main_menu, &main_menu, &main_menu, &end_page}, 2},
        {codes({0, 49, '3', '4'}),
         {&main_menu, &main_menu, &temperature_menu, &main_menu, &end_page},
         1},
        {codes({'1', 0, 80, '3', '4'}),
         {&main_menu, &temperature_menu, &temperature_menu, &temperature_menu, &main_menu,
          &end_page},
         2},
    };
    for (const auto& c : cases) {
        // The script is printed with its control characters escaped; raw, an Enter or a 0 would
        // garble the failure message.
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        SimConsole con(c.keys);
        run_program(con);
        EXPECT_EQ(path(con), names(c.path));
        EXPECT_EQ(con.tones(), alerts(c.alerts));
        EXPECT_EQ(con.exit_status(), 0);
        // Together with the path this shows that the program stopped exactly at the final 4, with
        // nothing of the script left over.
        EXPECT_EQ(con.keys_left(), 0u);
    }
}

TEST(Program, MenusShowTheirTextsInTheirColours)
{
    for (const Page* menu : menus) {
        const Page& m = *menu;
        SCOPED_TRACE(m.name);
        // A page's keys lead from the start of the program to that page, and the x after them is a
        // choice that no menu takes.
        SimConsole con(m.keys + "x");
        run_program(con);
        // The read that finds the script empty is not recorded, so the last entry is the x and its
        // screen is the menu as it stood before that key. This has to hold before back() is used.
        ASSERT_EQ(con.keys_read().size(), m.keys.size() + 1);
        const Screen& asked = con.keys_read().back().screen;
        EXPECT_TRUE(shows_only(asked, m));
        EXPECT_EQ(asked.column(), m.cursor.col);
        EXPECT_EQ(asked.row(), m.cursor.row);

        // The key is echoed after the prompt in the menu's colour, the notice over the menu.
        const Page with_notice = pages::refusing(m, "x");
        // The second argument counts the delays of the given length from 0, so these are the two
        // tones of the alert. The 300 ms pause comes after them, and the notice and the echoed key
        // must be there throughout.
        EXPECT_TRUE(shows_only(con.screen_at_delay(200, 0), with_notice));
        EXPECT_TRUE(shows_only(con.screen_at_delay(200, 1), with_notice));
        EXPECT_TRUE(shows_only(con.screen_at_delay(300), with_notice));

        // Then the menu is painted afresh.
        EXPECT_TRUE(con.keys_ran_out());
        // Comparing whole screens shows that both the echoed x and the notice are gone after the
        // repaint.
        EXPECT_EQ(con.screen(), asked);
    }
}

TEST(Program, InvalidChoiceShowsNoticeSoundsAlertPausesAndRepaints)
{
    using namespace pages;
    struct Case {
        const Page& menu;
        std::string key;
    };
    // The keys cover digits outside the menu's range, letters, a blank, Enter, Escape, the 0 that
    // begins a key without a character, and \xb1, which is negative where char is signed. The 4 is
    // refused in the three conversion menus, although it is the way out of the main menu.
    const Case cases[] = {
        {main_menu, "0"},        {main_menu, "5"},         {main_menu, "a"},
        {main_menu, "Z"},        {main_menu, " "},         {main_menu, "\r"},
        {main_menu, "\x1b"},     {main_menu, codes({0})},  {main_menu, "9"},
        {main_menu, "!"},        {main_menu, "\xb1"},      {temperature_menu, "4"},
        {measurement_menu, "4"}, {distance_menu, "4"},     {temperature_menu, "0"},
        {distance_menu, "q"},    {measurement_menu, "\r"},
    };
    for (const auto& c : cases) {
        const Page& m = c.menu;
        SCOPED_TRACE(m.name + " " + ::testing::PrintToString(c.key));
        SimConsole con(m.keys + c.key);
        run_program(con);
        // This is the screen at the moment the refused key was read, hence before its echo and the
        // notice. It serves below as the reference for the repainted menu.
        const Screen& fresh = con.keys_read().back().screen;
        ASSERT_EQ(which(fresh), m.name);

        EXPECT_EQ(con.tones(), alert);
        EXPECT_FALSE(con.sounding());
        // The two tones fill the time from 0 to 400 and the pause runs from there to 700, so the
        // third delay has to start at 400.
        EXPECT_EQ(con.delay_lengths(), (std::vector<int>{200, 200, 300}));
        EXPECT_EQ(con.delays()[2].at, 400) << "the pause follows the alert";
        for (const auto& d : con.delays()) {
            const Text& notice = pages::notice;
            EXPECT_EQ(d.screen.text(notice.row, notice.col, static_cast<int>(notice.text.size())),
                      notice.text)
                << "during the delay at " << d.at;
            EXPECT_EQ(which(d.screen), m.name) << "the menu stays under the notice";
            // A scroll by one line would move row 25 into row 24, so an unchanged row 24 shows
            // that the screen stayed where it was.
            EXPECT_EQ(d.screen.text(24), fresh.text(24)) << "the notice scrolled the screen";
        }
        EXPECT_TRUE(con.keys_ran_out());
        EXPECT_EQ(con.screen(), fresh) << "the menu is not repainted as it was";
    }
}

TEST(Program, ConversionScreensShowValueAndResultForTwoSeconds)
{
    // The entry's keys, colours and prompt come from its page.
    using namespace pages;
    struct Case {
        const Page& entry;
        const Page& menu;
        std::string typed;
        int result_column;
        std::string result;
    };
    // Tab stops lie 8 columns apart: one tab leads to column 9, two to column 17. Values are
    // rounded to three places, so 26.2 miles times 1.6093 is 42.16366 and shows as 42.164. A lone
    // minus reads as negative zero and keeps its sign on screen, but becomes plain 32.000 once 32
    // is added. Result texts are compared letter by letter, so they must change together with the
    // program's own.
    const Case cases[] = {
        {celsius_entry, temperature_menu, "", 17,
         "0.000 degrees celcius is equal to 32.000 degrees farenheit"},
        {celsius_entry, temperature_menu, "-40", 17,
         "-40.000 degrees celcius is equal to -40.000 degrees farenheit"},
        {celsius_entry, temperature_menu, "100", 17,
         "100.000 degrees celcius is equal to 212.000 degrees farenheit"},
        {celsius_entry, temperature_menu, "-", 17,
         "-0.000 degrees celcius is equal to 32.000 degrees farenheit"},
        // One tab only: the result starts at column 9.
        {fahrenheit_entry, temperature_menu, "212", 9,
         "212.000 degrees farenheit is equal to 100.000 degreees celcius"},
        {fahrenheit_entry, temperature_menu, "98.6", 9,
         "98.600 degrees farenheit is equal to 37.000 degreees celcius"},
        {fahrenheit_entry, temperature_menu, "0", 9,
         "0.000 degrees farenheit is equal to -17.778 degreees celcius"},
        {centimetre_entry, measurement_menu, "2.54", 17,
         "2.540 Centimeters is equal to 1.000 Inches"},
        // 0.3937, not 1 / 2.54, which would show 393.701.
        {centimetre_entry, measurement_menu, "1000", 17,
         "1000.000 Centimeters is equal to 393.700 Inches"},
        {centimetre_entry, measurement_menu, "0.0004", 17,
         "0.000 Centimeters is equal to 0.000 Inches"},
        {centimetre_entry, measurement_menu, "-", 17,
         "-0.000 Centimeters is equal to -0.000 Inches"},
        {inch_entry, measurement_menu, "12", 17, "12.000 inches equals 30.480 centimeters"},
        {kilometre_entry, distance_menu, "1000", 17, "1000.000 Kilometers equals 621.400 miles"},
        // No colour of its own: yellow on red, inherited from the distance menu.
        {mile_entry, distance_menu, "1000", 17, "1000.000 MILES EQUALS 1609.300 KILOMETERS"},
        {mile_entry, distance_menu, "26.2", 17, "26.200 MILES EQUALS 42.164 KILOMETERS"},
    };
    for (const auto& c : cases) {
        const Page& entry = c.entry;
        SCOPED_TRACE(entry.name + " " + c.typed);
        SimConsole con(entry.keys + c.typed + "\r");
        run_program(con);
        // Exactly one delay means that no alert sounded and no other pause was made. It is
        // asserted because the screen held during that delay is examined next.
        ASSERT_EQ(con.delay_lengths(), std::vector<int>{2000});
        const Screen& held = con.screen_at_delay(2000);
        EXPECT_EQ(which(held), entry.name);
        const Text& prompt = entry.prompt();
        // The typed text begins right behind the prompt. The Celsius prompt has 41 characters from
        // column 17 on, so its entry starts at column 58.
        const int typed_at = prompt.col + static_cast<int>(prompt.text.size());
        EXPECT_TRUE(shows_only(
            held, entry.with(" with the result",
                             {{typed_at, prompt.row, c.typed}, {c.result_column, 13, c.result}},
                             {c.result_column + static_cast<int>(c.result.size()), 13})));
        EXPECT_EQ(con.tones(), Tones{});
        EXPECT_EQ(which(con.screen()), c.menu.name) << "the menu comes back after the hold";
        // The hold accounts for all the simulated time that passed, so neither the drawing nor the
        // return to the menu adds any.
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
    // Characters are accepted one by one, without regard to whether they form a number. Only when
    // the entry is read does the number end at the first character that cannot continue it:
    // "1.2.3" gives 1.2 and "12-3" gives 12. In "+-e " the minus alone is taken and the other
    // three keys sound the alert.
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
        // The whole row is compared: 16 blanks, the prompt from column 17, the accepted
        // characters, then blanks up to column 80. A refused key that left a mark, or a Backspace
        // that erased something, would show here.
        EXPECT_EQ(held.text(12), std::string(16, ' ') + prompt + c.echoed +
                                     std::string(80 - 16 - prompt.size() - c.echoed.size(), ' '));
        // The 17 characters added are " degrees celcius " with both blanks. They pin down where
        // the value ends, so a further digit could not go unnoticed.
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
        // The screen is checked during both tones of the alert. The cursor must stay behind the
        // "1.": 17 plus the 41 characters of the prompt plus 2 makes column 60.
        for (std::size_t i = 0; i < 2; ++i) {
            const Screen& during = con.screen_at_delay(200, i);
            EXPECT_TRUE(shows_only(
                during, pages::celsius_entry.with(" with 1.", {{17, 12, prompt + "1."}}, {})));
            EXPECT_EQ(during.column(), 17 + static_cast<int>(prompt.size()) + 2);
        }
        // The 5 typed after the refused key still joins the entry, so "1." and "5" read as 1.5.
        EXPECT_EQ(con.screen_at_delay(2000).text(13, 17, 5), "1.500");
    }
}

TEST(Program, KeysTypedDuringAnAlertAreReadInOrderAfterIt)
{
    // The a is refused at 0 and its alert lasts until 400, so the keys typed at 100 have to wait.
    // The b is then read at 400 and refused too, which delays the 5 until 800. The Enter follows
    // at 800 as well, since an accepted key takes no time.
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
    // The refused 0 keeps the program busy until 700: tones from 0 to 200 and from 200 to 400,
    // then the pause. The 1 arrives in the first tone, the 3 in the second and the 4 in the pause,
    // so none may be dropped and all are read in order from 700 on.
    SimConsole con("0");
    con.type_at(100, "1");
    con.type_at(300, "3");
    con.type_at(650, "4");
    run_program(con);
    EXPECT_EQ(path(con), names({&pages::main_menu, &pages::main_menu, &pages::temperature_menu,
                                &pages::main_menu, &pages::end_page}));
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
    // Index 4 is the first key after the script's own four. It was typed at 500 but is read at
    // 2000, so it neither ends the hold early nor gets lost.
    EXPECT_EQ(con.keys_read()[4].at, 2000);
    EXPECT_EQ(which(con.keys_read()[4].screen), pages::temperature_menu.name);
    EXPECT_EQ(con.screen_at_delay(2000).text(13, 17, 5), "5.000") << "the hold was cut short";
    EXPECT_EQ(con.exit_status(), 0);
}

TEST(Program, EntryStopsAtSeventyNineCharacters)
{
    // 79 accepted characters make the value 1; a digit beyond them would make it 12 or more.
    const std::string accepted = std::string(78, '0') + "1";
    SimConsole con("11" + accepted + "23\r");
    run_program(con);
    // The 2 and the 3 beyond the limit are refused with an alert each, while Enter is still taken.
    EXPECT_EQ(con.tones(), alerts(2));
    const std::string& prompt = pages::celsius_entry.prompt().text;
    // The prompt ends at column 57; the entry runs on to column 56 of row 13.
    EXPECT_TRUE(
        shows_only(con.screen_at_delay(2000),
                   pages::celsius_entry.with(
                       " with 79 characters",
                       {{17, 12, prompt + accepted.substr(0, 23)},
                        {1, 13, accepted.substr(23)},
                        {17, 14, "1.000 degrees celcius is equal to 33.800 degrees farenheit"}},
                       {})));
}

TEST(Program, ThousandRoundTripsLeaveItWorking)
{
    std::string keys;
    for (int i = 0; i < 1000; ++i)
        keys += "13";
    // Each "13" enters the temperature menu and leaves it again, which makes 2000 reads. The tail
    // adds 8: 1, 1, the digits 100, Enter, 3 and 4. Reads 2000 and 2001 therefore see the main and
    // temperature menus again, like reads 0 and 1.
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
        // The additional 1 must stay unread, which shows that the program asks for nothing more
        // once the closing page is up.
        SimConsole con(std::string(keys) + "1");
        run_program(con);
        EXPECT_EQ(con.exit_status(), 0);
        EXPECT_TRUE(shows_only(con.screen(), pages::end_page));
        EXPECT_EQ(con.keys_left(), 1u) << "a key was read after the end";
        EXPECT_FALSE(con.sounding());
    }
}
