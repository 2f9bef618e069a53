// The program's pages as the user sees them on the 80x25 screen: where each text stands, the
// text attribute the page is drawn in, where the cursor waits and the keys that lead there from
// the main menu. Written once, from what the program prints, for every test, the benchmark and
// the screenshot tool; a test that must not share these (an independent oracle) says so.
#pragma once

#include <string>
#include <vector>

namespace pages {

// A text at its place, column first as gotoxy() takes it; rows and columns count from 1. Only
// the characters that show: the blanks around a text are part of the page's blank cells.
struct Text {
    int col, row;
    std::string text;
};

// A place on the screen, column first as gotoxy() takes it.
struct Spot {
    int col, row;
    friend bool operator==(const Spot&, const Spot&) = default;
};

struct Page {
    std::string name;
    std::string keys; // typed in the main menu, they lead here
    int attr;         // the PC text attribute: foreground in the low four bits, background above
    std::vector<Text> texts; // every cell not in one of them is blank
    Spot cursor;             // where the program waits for the next key

    int fg() const { return attr & 0x0F; }
    int bg() const { return (attr >> 4) & 0x07; }
    const Text& title() const { return texts.front(); }
    // The last text, the one the cursor waits after (the end page has no prompt).
    const Text& prompt() const { return texts.back(); }
    // This page with more texts on it and the cursor elsewhere: a key echoed, a result.
    Page with(const std::string& what, std::vector<Text> more, Spot at) const
    {
        Page page = *this;
        page.name += what;
        page.texts.insert(page.texts.end(), more.begin(), more.end());
        page.cursor = at;
        return page;
    }
};

// The PC's text attributes the program uses.
inline constexpr int white_on_blue = 0x1F, yellow_on_blue = 0x1E, white_on_red = 0x4F,
                     yellow_on_red = 0x4E;

inline const Page main_menu{"main menu",
                            "",
                            white_on_blue,
                            {{25, 8, "****** Main Menu ******"},
                             {25, 11, "1.CONVERT TEMPERATURE"},
                             {25, 13, "2.CONVERT SMALL MEASUREMENTS"},
                             {25, 15, "3.CONVERT DISTANCE"},
                             {25, 17, "4.EXIT TO DOS"},
                             {25, 19, "PLEASE ENTER YOUR CHOICE: "}},
                            {51, 19}};

inline const Page temperature_menu{"temperature menu",
                                   "1",
                                   yellow_on_blue,
                                   {{25, 8, "****** TEMERATURE CONVERSION ******"},
                                    {26, 11, "1.CONVERT CELCIUS TO FARENHEIT"},
                                    {26, 13, "2.CONVERT FARENHEIT TO CELCIUS"},
                                    {26, 15, "3.RETURN TO MAIN MENU"},
                                    {26, 17, "PLEASE ENTER YOUR CHOICE: "}},
                                   {52, 17}};

inline const Page measurement_menu{"measurement menu",
                                   "2",
                                   yellow_on_blue,
                                   {{26, 8, "****** MEASUREMENT CONVERSION ******"},
                                    {25, 10, "1.CONVERT INCHES TO CENTIMETERS"},
                                    {25, 12, "2.CONVERT CENTIMETERS TO INCHES"},
                                    {25, 14, "3.RETURN TO MAIN MENU"},
                                    {25, 16, "PLEASE ENTER YOUR CHOICE: "}},
                                   {51, 16}};

inline const Page distance_menu{"distance menu",
                                "3",
                                yellow_on_red,
                                {{25, 8, "****** DISTANCE CONVERSION ******"},
                                 {25, 10, "1.CONVERT KILOMETERS TO MILES"},
                                 {25, 12, "2.CONVERT MILES TO KILOMETERS"},
                                 {25, 14, "3.RETURN TO MAIN MENU"},
                                 {25, 16, "PLEASE ENTER YOUR CHOICE: "}},
                                {51, 16}};

// A number entry: its prompt on row 12, the cursor after it.
inline Page entry(std::string name, std::string keys, int attr, std::string prompt)
{
    const int col = 17 + static_cast<int>(prompt.size());
    return {std::move(name), std::move(keys), attr, {{17, 12, std::move(prompt)}}, {col, 12}};
}

inline const Page celsius_entry =
    entry("Celsius entry", "11", white_on_red, "PLEASE ENTER A VALUE IN DEGREES CELCIUS: ");
inline const Page fahrenheit_entry =
    entry("Fahrenheit entry", "12", white_on_blue, "PLEASE ENTER A VALUE IN DEGREES FARENHEIT: ");
inline const Page inch_entry =
    entry("inch entry", "21", yellow_on_red, "PLEASE ENTER A VALUE IN INCHES: ");
inline const Page centimetre_entry =
    entry("centimetre entry", "22", yellow_on_blue, "ENTER A VALUE IN CENTIMETERS: ");
inline const Page kilometre_entry =
    entry("kilometre entry", "31", yellow_on_blue, "PLEASE ENTER DISTANCE IN KILOMETERS: ");
// Drawn in the distance menu's colours: that conversion sets none of its own.
inline const Page mile_entry =
    entry("mile entry", "32", yellow_on_red, "PLEASE ENTER DISTAMCE IN MILES: ");

// The page left in the terminal after key 4; the cursor stays after its text.
inline const Page end_page{
    "end of the program", "4", white_on_blue, {{33, 10, "PROGRAM TERMINATED"}}, {51, 10}};

// Every page, the menus first; each is told apart by its first text.
inline const std::vector<const Page*> all = {&main_menu,     &temperature_menu, &measurement_menu,
                                             &distance_menu, &celsius_entry,    &fahrenheit_entry,
                                             &inch_entry,    &centimetre_entry, &kilometre_entry,
                                             &mile_entry,    &end_page};

// The answer to a key that is not on a menu, on the bottom row.
inline const Text notice{20, 25, "THAT'S NOT ON THE MENU,DOPE!!"};

// A menu with a refused key echoed at its prompt and the notice on the bottom row, the cursor
// after the notice.
inline Page refusing(const Page& menu, const std::string& key)
{
    return menu.with(" refusing '" + key + "'", {{menu.cursor.col, menu.cursor.row, key}, notice},
                     {notice.col + static_cast<int>(notice.text.size()), notice.row});
}

// The line under the Celsius prompt after 100 is entered.
inline const Text celsius_result_of_100{
    17, 13, "100.000 degrees celcius is equal to 212.000 degrees farenheit"};

// Draws the page on a screen model (console::Screen, or any with the same four operations) as
// the program leaves it: every text at its place, the cursor after the last one.
template <class Screen> void draw(Screen& screen, const Page& page)
{
    screen.textattr(page.attr);
    screen.clrscr();
    for (const Text& t : page.texts) {
        screen.gotoxy(t.col, t.row);
        screen.write(t.text);
    }
}

} // namespace pages
