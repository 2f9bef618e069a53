// The renderer's bytes, played into a real terminal emulator, must show exactly the screen
// model: every cell's character and colours, and the cursor.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

#include "console/cp437.h"
#include "console/render.h"
#include "console/screen.h"
#include "console/terminal/profile.h"
#include "tests/e2e/emulator.h"
#include "tests/pages.h"

using console::Profile;
using console::Renderer;
using console::Screen;

namespace {

// The test keeps its own reading of colours, apart from the renderer's table, as an
// independent oracle: a colour the renderer maps wrongly must show wrongly here.

// The PC's colour number of an ANSI palette index (red and blue swapped, brightness kept).
int pc_colour(int ansi)
{
    // Bits 0 and 2 change places while bits 1 and 3 stay. ANSI 1, red, becomes 4; ANSI 12, bright
    // blue, is 8 + 4 and becomes 8 + 1 = 9.
    return (ansi & 8) | ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2);
}

// The PC's text-mode palette, by its colour numbers.
constexpr std::uint32_t pc_palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The PC's colour number of an exact 24-bit colour; -1 for any other.
int pc_colour_of_rgb(const e2e::Colour& c)
{
    const std::uint32_t rgb = (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
    for (int pc = 0; pc < 16; ++pc)
        if (pc_palette[pc] == rgb) return pc;
    // No nearest match is tried, so a shade that is off by one in any channel counts as wrong.
    return -1;
}

// The shared emulator, read back as the PC would say it.
class Emulator : public e2e::Emulator {
  public:
    using e2e::Emulator::Emulator;

    // The PC attribute a cell shows; -1 where it shows the terminal's default colours.
    int attribute(int column, int row) const
    {
        // Every failure has a negative value of its own. A modelled attribute lies in 0 to 255, so
        // none of them can pass for one, and the number in a failed assertion tells which check
        // turned the cell down.
        const e2e::Cell c = cell(column, row);
        // Both colours must be the defaults. A cell with just one default colour falls through to
        // -2 below, since the colour kinds are not the same.
        if (c.fg == e2e::Colour{} && c.bg == e2e::Colour{}) return -1;
        if (c.fg.kind == e2e::Colour::Kind::Rgb && c.bg.kind == e2e::Colour::Kind::Rgb) {
            // The attribute holds the foreground in bits 0 to 3, the background in bits 4 to 6 and
            // blink in bit 7. White on blue gives 15 and 1, so 15 | (1 << 4) = 0x1F.
            const int fg = pc_colour_of_rgb(c.fg), bg = pc_colour_of_rgb(c.bg);
            if (fg < 0 || bg < 0 || bg > 7) return -4; // not the PC's, or a bright background
            return fg | (bg << 4) | (c.blink ? 0x80 : 0);
        }
        if (c.fg.kind != e2e::Colour::Kind::Indexed || c.bg.kind != e2e::Colour::Kind::Indexed)
            return -2;
        int fg = c.fg.index;
        // The brightness has to be added before the colour number is converted: bold index 4
        // becomes 12, which is the PC's 9.
        if (c.bold && fg < 8) fg += 8; // the Linux console shows bold as bright
        const int bg = c.bg.index;
        // A bright background would need bit 3 of its number, which would land on bit 7 and read
        // as blink.
        if (bg > 7) return -3; // a bright background: the PC has none
        return pc_colour(fg) | (pc_colour(bg) << 4) | (c.blink ? 0x80 : 0);
    }
    char32_t character(int column, int row) const { return cell(column, row).ch; }
};

char32_t expected_glyph(std::uint8_t code, const Profile& profile)
{
    // Code 0 is a cell that looks blank, so it is expected as a space whatever the profile says.
    if (code == 0) return U' ';
    const bool as_is =
        profile.utf8 && !(profile.ambiguous_wide && console::cp437::ambiguous_width(code));
    return as_is ? console::cp437::to_unicode(code)
                 : static_cast<char32_t>(console::cp437::ascii_standin(code));
}

// Renders the screen, plays the bytes, and checks every cell and the cursor. Its first wrong
// cell ends it: callers wrap it in ASSERT_NO_FATAL_FAILURE, so that the test stops there too.
// On 24 rows the terminal shows the page's rows 2-25 while row 1 is blank, the notice else.
void expect_shows(Renderer& renderer, Emulator& emulator, const Screen& screen,
                  const Profile& profile, const std::string& where)
{
    // The renderer writes only what changed since its last call, so the emulator must have been
    // fed everything this renderer wrote before, or the renderer must have been invalidated.
    // Otherwise cells left out as unchanged would be missing from the emulator.
    std::string out;
    renderer.render(screen, out);
    emulator.feed(out);
    // The value is the page row that stands on the terminal's first row: 1 when the whole page
    // fits, 2 when its top row is left out, 0 when the page cannot be shown. With 0 only the
    // notice is checked, not the cells or the cursor.
    const int top = console::first_row_shown(screen, emulator.cols(), emulator.rows());
    if (top == 0) {
        ASSERT_NE(emulator.text(1).find("80x25"), std::string::npos) << where << ": no notice";
        return;
    }
    for (int row = top; row <= console::rows; ++row) {
        // With `top` at 2, page row 2 is on terminal row 1 and page row 25 on terminal row 24.
        const int shown_row = row - top + 1;
        for (int column = 1; column <= console::columns; ++column) {
            const auto& want = screen.at(column, row);
            ASSERT_EQ(emulator.character(column, shown_row), expected_glyph(want.ch, profile))
                << where << " at column " << column << ", row " << row;
            ASSERT_EQ(emulator.attribute(column, shown_row), want.attr)
                << where << " at column " << column << ", row " << row;
        }
    }
    const e2e::Position cursor = emulator.cursor();
    EXPECT_EQ(cursor.col, screen.column()) << where;
    // A cursor on the hidden top row is expected on the first row shown: max(1, 2) - 2 + 1 = 1.
    EXPECT_EQ(cursor.row, std::max(screen.row(), top) - top + 1) << where;
}

void main_menu(Screen& s)
{
    pages::draw(s, pages::main_menu);
}

// An aggregate whose last three fields have defaults, so that a row of the table names only what
// sets it apart from a plain 80x25 terminal.
struct Terminal {
    const char* term;
    bool terminfo_bce;
    bool utf8;
    const char* colorterm = "";
    bool ambiguous_wide = false;
    int rows = 25; // 24: the page's top row left out
};

// Rows that share a `term` must differ in a field that the test name below is built from.
// `terminfo_bce` is not one of them.
const Terminal terminals[] = {
    {"xterm-256color", true, true},
    {"xterm-256color", true, true, "truecolor"},
    {"tmux-256color", false, true},
    {"linux", true, true},
    {"xterm", true, false},
    {"xterm-256color", true, true, "", true},
    {"xterm-256color", true, true, "", false, 24},
    {"tmux-256color", false, true, "", false, 24},
    {"linux", true, true, "", false, 24},
};

class RenderOn : public testing::TestWithParam<Terminal> {
  protected:
    // Members are initialised in the order they are declared, and the renderer's initialiser reads
    // this one, so the profile has to stay above it. `ambiguous_wide` is set before the renderer
    // is built from the profile.
    Profile profile = [] {
        Profile p = console::profile_for(GetParam().term, GetParam().terminfo_bce, GetParam().utf8,
                                         GetParam().colorterm);
        p.ambiguous_wide = GetParam().ambiguous_wide;
        return p;
    }();
    // The size is given before anything is rendered and equals the emulator's below. If the two
    // differed, the renderer would lay out the page for another terminal than the one that plays
    // its bytes.
    Renderer renderer = [this] {
        Renderer r(profile);
        r.resize(80, GetParam().rows);
        return r;
    }();
    Emulator emulator{80, GetParam().rows};
    Screen screen;
};

// Each page is drawn over the one before with the same renderer and emulator, so every step after
// the first checks an update and not a first paint.
TEST_P(RenderOn, MenusAndConversionScreensShowAsModelled)
{
    main_menu(screen);
    ASSERT_NO_FATAL_FAILURE(expect_shows(renderer, emulator, screen, profile, "main menu"));
    screen.echo('1');
    ASSERT_NO_FATAL_FAILURE(expect_shows(renderer, emulator, screen, profile, "echo"));
    pages::draw(screen, pages::celsius_entry.with(" with its result",
                                                  {{58, 12, "100"}, pages::celsius_result_of_100},
                                                  {78, 13}));
    ASSERT_NO_FATAL_FAILURE(expect_shows(renderer, emulator, screen, profile, "conversion screen"));
    pages::draw(screen, pages::refusing(pages::main_menu, "x"));
    ASSERT_NO_FATAL_FAILURE(
        expect_shows(renderer, emulator, screen, profile, "invalid-choice notice"));
}

// Each code is drawn with the attribute of the same number, which covers every value of both,
// though not every pair. The 256 characters take three rows and 16 columns of the fourth, so
// nothing scrolls. They start on the top row, so the 24-row terminals show the notice here and
// only that is checked.
TEST_P(RenderOn, EveryCodeAndAttributeShows)
{
    screen.clrscr();
    for (int code = 0; code < 256; ++code) {
        screen.textattr(code);
        // Codes 7, 8, 10 and 13 are bell, backspace, line feed and carriage return, which act
        // instead of filling a cell. An 'x' takes their place, so that their attributes are still
        // tried.
        screen.echo(static_cast<std::uint8_t>(
            code == 7 || code == 8 || code == 10 || code == 13 ? 'x' : code));
    }
    ASSERT_NO_FATAL_FAILURE(expect_shows(renderer, emulator, screen, profile, "all codes"));
}

TEST_P(RenderOn, RandomOperationsStayInStep)
{
    // The fixed seed repeats the same steps on every run with one build. The standard does not fix
    // how uniform_int_distribution maps its numbers, so another library may walk through other
    // steps.
    std::mt19937 random(12345);
    auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    // pick(0, 6) below has to follow the number of texts. The 79 digits are there for wrapping:
    // written from column 3 or later they run past the end of the row, and on the last row that
    // brings scrolling into play.
    const std::string texts[] = {
        "\n", "\t", "abc", "\t\tPROGRAM TERMINATED", " ", "\x01\xb0\xdb", std::string(79, '7')};
    for (int step = 0; step < 400; ++step) {
        // Values 4 and 5 both fall to the default, so writing text comes up twice as often as any
        // other operation.
        switch (pick(0, 5)) {
        case 0: screen.textattr(pick(0, 255)); break;
        case 1: screen.clrscr(); break;
        case 2: screen.gotoxy(pick(1, 80), pick(1, 25)); break;
        case 3: screen.echo(static_cast<std::uint8_t>(pick(32, 255))); break;
        default: screen.write(texts[pick(0, 6)]); break;
        }
        // Checking after every step makes a failure name the operation that first broke the
        // picture. A single check at the end could miss an error that a later clear had covered.
        ASSERT_NO_FATAL_FAILURE(
            expect_shows(renderer, emulator, screen, profile, "step " + std::to_string(step)));
    }
}

TEST_P(RenderOn, NothingChangedWritesNothing)
{
    main_menu(screen);
    std::string out;
    renderer.render(screen, out);
    // render() appends to the string, so the first paint has to be dropped before the second call
    // can be seen to add nothing.
    out.clear();
    renderer.render(screen, out);
    EXPECT_EQ(out, "");
    // The new attribute applies to what is written later; no cell on the screen has changed yet.
    screen.textattr(30); // the attribute in force is not visible
    renderer.render(screen, out);
    EXPECT_EQ(out, "");
}

TEST_P(RenderOn, NoByteFromTheModelReachesTheTerminalRaw)
{
    screen.clrscr();
    for (int code = 0; code < 256; ++code)
        screen.echo(static_cast<std::uint8_t>(code));
    std::string out;
    renderer.render(screen, out);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Plain char may be signed. Without the cast, the bytes of a UTF-8 sequence would be
        // negative and fail the comparison with 0x20.
        const unsigned char b = static_cast<unsigned char>(out[i]);
        // Control bytes only as the renderer's own sequences: ESC, CR.
        EXPECT_TRUE(b >= 0x20 || b == 0x1b || b == '\r') << "byte " << int(b) << " at " << i;
        // DEL is above 0x20 and passes the check before, so it needs one of its own.
        EXPECT_NE(b, 0x7f);
        if (!profile.utf8) {
            EXPECT_LT(b, 0x80);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, RenderOn, testing::ValuesIn(terminals),
                         [](const testing::TestParamInfo<Terminal>& info) {
                             // GoogleTest wants unique names made of letters, digits and
                             // underscores. Only '-' is replaced, so a `term` with a dot or
                             // another sign would need handling here. The 24-row xterm becomes
                             // "xterm_256color_80x24", the one without UTF-8 "xterm_ascii".
                             std::string name = info.param.term;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             if (*info.param.colorterm) name += "_24_bit";
                             if (info.param.ambiguous_wide) name += "_ambiguous_wide";
                             if (info.param.rows != 25)
                                 name += "_80x" + std::to_string(info.param.rows);
                             return name + (info.param.utf8 ? "" : "_ascii");
                         });

// Where glyphs of ambiguous width may be drawn two columns wide, they go as ASCII stand-ins,
// so that no row shifts; the others, and every glyph elsewhere, as themselves.
TEST(Render, GlyphsOfAmbiguousWidthAsStandInsWhereTheyMayBeWide)
{
    struct Case {
        const char* what;
        std::uint8_t code;
        bool ambiguous;
    };
    // The middle value is a code page 437 number. Neighbours in meaning can fall on different
    // sides: e acute is ambiguous while C cedilla is not, so the table cannot be shortened to a
    // range of codes.
    const Case cases[] = {
        {"box drawing", 196, true}, {"medium shade", 177, true}, {"e acute", 130, true},
        {"plus-minus", 241, true},  {"heart", 3, true},          {"section", 21, true},
        {"pointer", 16, false},     {"smiley", 1, false},        {"house", 127, false},
        {"C cedilla", 128, false},  {"pound", 156, false},       {"letter", 'A', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(console::cp437::ambiguous_width(c.code), c.ambiguous);
        for (bool wide : {false, true}) {
            Profile p = console::profile_for("xterm-256color", true, true);
            p.ambiguous_wide = wide;
            Renderer renderer(p);
            Screen screen;
            screen.clrscr();
            screen.gotoxy(10, 5);
            screen.echo(c.code);
            screen.write("x");
            std::string out;
            renderer.render(screen, out);
            std::string glyph;
            if (wide && c.ambiguous)
                glyph = std::string(1, console::cp437::ascii_standin(c.code));
            else
                e2e::append_utf8(glyph, console::cp437::to_unicode(c.code));
            EXPECT_NE(out.find(glyph + "x"), std::string::npos)
                << (wide ? "wide: " : "narrow: ") << testing::PrintToString(out);
        }
    }
}

// What start() asks of the terminal, and that finish() and terminal_reset() put it all back.
TEST(Render, StartAsksForTheCursorAndAltKeysAndEveryWayOutPutsThemBack)
{
    struct Case {
        const char* term;
        const char* cursor_on;
        const char* cursor_off;
        bool alt_mode;
    };
    const Case cases[] = {
        {"xterm-256color", "\x1b[3 q", "\x1b[0 q", true},
        {"xterm-kitty", "\x1b[3 q", "\x1b[0 q", true},
        {"rxvt-unicode-256color", "\x1b[3 q", "\x1b[0 q", true},
        {"st-256color", "\x1b[3 q", "\x1b[0 q", true},
        {"alacritty", "\x1b[3 q", "\x1b[0 q", true},
        {"foot", "\x1b[3 q", "\x1b[0 q", true},
        {"screen-256color", "\x1b[3 q", "\x1b[0 q", false},
        {"tmux-256color", "\x1b[3 q", "\x1b[0 q", false},
        {"linux", "\x1b[?2c", "\x1b[?0c", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        const Profile p = console::profile_for(c.term, true, true);
        Renderer renderer(p);
        std::string start;
        renderer.start(start);
        // The first sequence saves xterm's private mode 1036 and the second sets it. Since the old
        // state is saved, the way out can restore it with the 'r' form and need not assume that it
        // was off.
        const std::string alt_on = c.alt_mode ? "\x1b[?1036s\x1b[?1036h" : "";
        // The whole string is compared, so a start at the default size may ask for nothing else, a
        // window size included.
        EXPECT_EQ(start, c.cursor_on + alt_on);

        const std::string back =
            std::string(c.cursor_off) + "\x1b[?25h" + (c.alt_mode ? "\x1b[?1036r" : "");
        // The reset is built from the profile alone, without a renderer or a screen, and still has
        // to give the same ending as finish().
        EXPECT_EQ(console::terminal_reset(p), "\x1b[0m" + back);
        Screen screen;
        main_menu(screen);
        std::string out;
        renderer.render(screen, out);
        out.clear();
        renderer.finish(screen, out);
        // Searching backwards from position 0 can match only there, so this is a test for a
        // prefix. A line feed sent while the page's colours are in force could fill a new row with
        // its background.
        EXPECT_EQ(out.rfind("\x1b[0m", 0), 0u) << "colours first, before the new line";
        // This must stop the test: with a shorter string the subtraction below would wrap around
        // and substr() would throw.
        ASSERT_GE(out.size(), back.size());
        EXPECT_EQ(out.substr(out.size() - back.size()), back);
    }
}

TEST(Render, WithoutBackgroundEraseNothingIsErasedInColour)
{
    Profile p = console::profile_for("tmux-256color", false, true);
    Renderer renderer(p);
    Screen screen;
    main_menu(screen);
    std::string out;
    renderer.render(screen, out);
    // 79 is 0x4F, white on red, so the cleared page needs a background that this terminal does not
    // give to erased cells. The red has to be written out as characters.
    screen.textattr(79);
    screen.clrscr();
    renderer.render(screen, out);
    // The text gathered from both renders is searched, as `out` is not cleared in between. ECH
    // would be a sequence such as ESC [ 80 X.
    EXPECT_FALSE(std::regex_search(out, std::regex("\x1b\\[[0-9]*X"))); // no ECH
    EXPECT_EQ(out.find("\x1b[K"), std::string::npos);
    // The reset is four bytes long, so finding the nearest one at `at - 4` means that it stands
    // directly before the erase, with no colour set between them.
    for (std::size_t at = out.find("\x1b[2J"); at != std::string::npos;
         at = out.find("\x1b[2J", at + 1))
        EXPECT_EQ(out.rfind("\x1b[0m", at), at - 4) << "erase in the default colours only";
}

TEST(Render, LargerTerminalKeepsTheRestInDefaultColours)
{
    const Profile p = console::profile_for("xterm-256color", true, true);
    Renderer renderer(p);
    renderer.resize(100, 30);
    Emulator emulator(100, 30);
    Screen screen;
    main_menu(screen);
    ASSERT_NO_FATAL_FAILURE(expect_shows(renderer, emulator, screen, p, "larger terminal"));
    // Rows 1 to 25 are checked from column 81, right of the page, and rows 26 to 30 over their
    // full width, below it. The value -1 means that both colours are the terminal's defaults.
    for (int row = 1; row <= 30; ++row)
        for (int column = row > 25 ? 1 : 81; column <= 100; ++column)
            ASSERT_EQ(emulator.attribute(column, row), -1) << column << "," << row;
}

TEST(Render, TooSmallShowsANoticeThenThePageWhole)
{
    const Profile p = console::profile_for("xterm-256color", true, true);
    // Each size misses by one the smallest that can show a page, 80x24: the first lacks a row, the
    // second a column.
    for (auto [width, height] : {std::pair{80, 23}, std::pair{79, 24}}) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(size);
        Renderer renderer(p);
        renderer.resize(width, height);
        Screen screen;
        main_menu(screen);
        EXPECT_FALSE(renderer.can_show(screen));
        std::string out;
        renderer.start(out);
        EXPECT_NE(out.find("\x1b[8;25;80t"), std::string::npos);
        out.clear();
        renderer.render(screen, out);
        EXPECT_NE(out.find("80x25"), std::string::npos);
        EXPECT_NE(out.find(size), std::string::npos);
        out.clear();
        renderer.render(screen, out);
        EXPECT_EQ(out, "") << "the notice is not painted again";

        renderer.resize(80, 25);
        EXPECT_TRUE(renderer.can_show(screen));
        // A new emulator gets only the bytes written after the resize. The page has to come out
        // whole and cover the garbage, which an update on top of the notice would not do.
        Emulator emulator(80, 25);
        emulator.feed("garbage that the page must cover");
        ASSERT_NO_FATAL_FAILURE(expect_shows(renderer, emulator, screen, p, "after enlarging"));
    }
}

// Most terminals open at 80x24: the page's blank top row is left out, and nothing asks the
// window to grow. Something drawn on that row brings the notice; the next page without it,
// the page again, whole.
TEST(Render, On24RowsTheBlankTopRowIsLeftOutWhileNothingIsDrawnThere)
{
    const Profile p = console::profile_for("xterm-256color", true, true);
    Renderer renderer(p);
    renderer.resize(80, 24);
    std::string out;
    renderer.start(out);
    EXPECT_EQ(out.find("\x1b[8;"), std::string::npos) << "asked to grow";
    Emulator emulator(80, 24);
    Screen screen;
    main_menu(screen);
    EXPECT_TRUE(renderer.can_show(screen));
    ASSERT_NO_FATAL_FAILURE(expect_shows(renderer, emulator, screen, p, "main menu"));
    // The title is looked up one row higher than the page places it, because page row 2 is the
    // terminal's first. The cursor below is moved by the same row.
    const pages::Text& title = pages::main_menu.title();
    EXPECT_EQ(emulator.text(title.row - 1, title.col, static_cast<int>(title.text.size())),
              title.text);
    EXPECT_EQ(emulator.cursor(),
              (e2e::Position{pages::main_menu.cursor.col, pages::main_menu.cursor.row - 1}));

    screen.gotoxy(1, 1);
    screen.write("x");
    EXPECT_FALSE(renderer.can_show(screen));
    out.clear();
    renderer.render(screen, out);
    EXPECT_NE(out.find("unitmenu needs a terminal of 80x25; this one is 80x24."), std::string::npos)
        << testing::PrintToString(out);
    // The notice is played too, so that the emulator holds it when the menu returns and the check
    // below also proves that nothing of it is left.
    emulator.feed(out);

    main_menu(screen);
    ASSERT_NO_FATAL_FAILURE(expect_shows(renderer, emulator, screen, p, "main menu again"));
}

// A change between 24 and 25 rows moves every row of the page: it is painted again whole.
TEST(Render, ResizingBetween24And25RowsRepaintsWholeWithTheMappingSwitched)
{
    const Profile p = console::profile_for("xterm-256color", true, true);
    Renderer renderer(p);
    Emulator emulator(80, 25);
    Screen screen;
    main_menu(screen);
    ASSERT_NO_FATAL_FAILURE(expect_shows(renderer, emulator, screen, p, "80x25"));
    // The sequence crosses the boundary both ways and ends with a second shrink, so that the
    // switch is also tried after a page that was itself repainted by a resize.
    for (int height : {24, 25, 24}) {
        SCOPED_TRACE(height);
        renderer.resize(80, height);
        emulator.resize(80, height);
        std::string out;
        renderer.render(screen, out);
        for (const pages::Text& t : pages::main_menu.texts) {
            // Blanks at both ends are cut off, as the renderer is free to produce them by an
            // erase. Every text of the page must hold something other than a space, or
            // find_first_not_of() returns npos and substr() throws.
            const std::string text = t.text.substr(t.text.find_first_not_of(' '));
            EXPECT_NE(out.find(text.substr(0, text.find_last_not_of(' ') + 1)), std::string::npos)
                << "not painted again: " << t.text;
        }
        Emulator fresh(80, height);
        fresh.feed("garbage the page must cover");
        // The render above already brought the renderer up to date, but its bytes never reached
        // this emulator. Without invalidate() the next render would write nothing and the garbage
        // would stay.
        renderer.invalidate();
        ASSERT_NO_FATAL_FAILURE(expect_shows(renderer, fresh, screen, p, "repainted"));
    }
}

TEST(Render, SizeRequestKeepsWhatIsAlreadyLargerAndOnlyTerminalsThatHonourItGetIt)
{
    struct Case {
        const char* term;
        int width, height;
        const char* request; // "" : none
    };
    // Each dimension asked for is the larger of the present one and the page's: 60x40 asks for 40
    // rows and 80 columns, 120x10 for 25 rows and 120 columns. The sequence names the rows first.
    // 80x24 asks for nothing, as the page can be shown there without its top row.
    const Case cases[] = {
        {"xterm-256color", 80, 23, "\x1b[8;25;80t"},
        {"xterm-256color", 79, 24, "\x1b[8;25;80t"},
        {"xterm-256color", 60, 40, "\x1b[8;40;80t"},
        {"xterm", 120, 10, "\x1b[8;25;120t"},
        {"xterm-256color", 80, 25, ""},
        {"xterm-256color", 80, 24, ""},
        {"linux", 80, 23, ""},
        {"screen", 80, 23, ""},
        {"tmux-256color", 80, 23, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        Renderer renderer(console::profile_for(c.term, true, true));
        renderer.resize(c.width, c.height);
        std::string out;
        renderer.start(out);
        const auto at = out.find("\x1b[8;");
        // Where a request is expected, comparing all the text from its start also demands that it
        // is the last thing start() writes.
        if (*c.request == '\0')
            EXPECT_EQ(at, std::string::npos) << testing::PrintToString(out);
        else
            EXPECT_EQ(out.substr(at), c.request);
    }
}

TEST(Render, NoticeIsBrokenIntoRowsThatFitAndComesBackAfterInvalidate)
{
    const Profile p = console::profile_for("xterm-256color", true, true);
    Renderer renderer(p);
    renderer.resize(24, 6);
    Emulator emulator(24, 6);
    Screen screen;
    main_menu(screen);
    std::string out;
    renderer.render(screen, out);
    emulator.feed(out);
    // The rows are joined without a separator, but each ends in the blank last column. A size
    // broken across two rows would have that blank inside it and not be found.
    std::u32string shown;
    for (int row = 1; row <= 6; ++row) {
        EXPECT_EQ(emulator.character(24, row), U' ') << "the last column is written: " << row;
        for (int column = 1; column <= 24; ++column)
            shown += emulator.character(column, row);
    }
    EXPECT_NE(shown.find(U"80x25"), std::u32string::npos);
    EXPECT_NE(shown.find(U"24x6"), std::u32string::npos);

    // The clear goes straight to the emulator, behind the renderer's back, so invalidate() is what
    // tells it that the notice is gone.
    emulator.feed("\x1b[2Jthe shell wrote here");
    renderer.invalidate();
    out.clear();
    renderer.render(screen, out);
    EXPECT_NE(out.find("24x6"), std::string::npos) << "the notice is not painted again";
}

TEST(Render, InvalidateRepaintsEverything)
{
    const Profile p = console::profile_for("xterm-256color", true, true);
    Renderer renderer(p);
    Emulator emulator(80, 25);
    Screen screen;
    main_menu(screen);
    ASSERT_NO_FATAL_FAILURE(expect_shows(renderer, emulator, screen, p, "first"));
    // Besides the text, this drops the colours the renderer had last set. The repaint must
    // therefore set its colours again and not count on those in force.
    emulator.feed("\x1b[0m\x1b[2Jthe shell wrote here");
    renderer.invalidate();
    ASSERT_NO_FATAL_FAILURE(expect_shows(renderer, emulator, screen, p, "repainted"));
}

TEST(Render, FinishLeavesThePromptBelowThePageText)
{
    struct Case {
        int height;
        int last_text_row;
        int cursor_row; // the terminal's
    };
    // At 25 rows, text on row 10 leaves the cursor on 11. At 24 rows the same text stands on
    // terminal row 9, so the cursor goes to 10. Text on page row 25 is already on the terminal's
    // last row at either height, so the cursor stays on that row and the page scrolls.
    for (const Case c : {Case{25, 10, 11}, Case{25, 19, 20}, Case{25, 25, 25}, Case{24, 10, 10},
                         Case{24, 25, 24}}) {
        SCOPED_TRACE(c.height);
        const Profile p = console::profile_for("xterm-256color", true, true);
        Renderer renderer(p);
        renderer.resize(80, c.height);
        Emulator emulator(80, c.height);
        Screen screen;
        screen.textattr(31);
        screen.clrscr();
        screen.gotoxy(33, c.last_text_row);
        screen.write("PROGRAM TERMINATED");
        std::string out;
        renderer.render(screen, out);
        renderer.finish(screen, out);
        emulator.feed(out);
        EXPECT_EQ(emulator.cursor().row, c.cursor_row) << c.last_text_row;
        EXPECT_EQ(emulator.cursor().col, 1);
        EXPECT_NE(out.rfind("\x1b[0m"), std::string::npos);
        const std::string modes_back = "\x1b[0 q\x1b[?25h\x1b[?1036r";
        EXPECT_EQ(out.substr(out.size() - modes_back.size()), modes_back);
        // The text stood on row `height` and is looked for one row higher; column 33 is where it
        // begins.
        if (c.last_text_row == 25) {
            // The page scrolled up one row to make room.
            EXPECT_NE(emulator.character(33, c.height - 1), U' ');
        }
    }
}

} // namespace

namespace {

// The attribute in force shows nowhere: set alone, it draws no page, and the way out then
// leaves the terminal's content and cursor as they were, on any size of terminal.
TEST(Render, AnAttributeAloneDrawsNoPageAndTheWayOutOnlyPutsTheModesBack)
{
    const Profile p = console::profile_for("xterm-256color", true, true);
    // The second size is too small for the page, so a renderer that went by size alone would show
    // its notice here.
    for (auto [width, height] : {std::pair{80, 25}, std::pair{60, 20}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        Renderer renderer(p);
        renderer.resize(width, height);
        Screen screen;
        screen.textattr(31);
        std::string out;
        renderer.render(screen, out);
        EXPECT_EQ(out, "");
        EXPECT_FALSE(renderer.page_drawn());
        renderer.finish(screen, out);
        // The exact match rules out a line feed or a cursor move, which would disturb what the
        // terminal showed before.
        EXPECT_EQ(out, console::terminal_reset(p));

        screen.clrscr();
        out.clear();
        renderer.render(screen, out);
        // At 60x20 only the notice can appear, and that counts as a page drawn as well: the
        // terminal's earlier content is gone either way.
        EXPECT_TRUE(renderer.page_drawn());
        EXPECT_NE(out, "");
    }
}

TEST(Render, TerminalKeepsItsContentUntilTheFirstClearThenClearsOnce)
{
    const Profile p = console::profile_for("xterm-256color", true, true);
    Renderer renderer(p);
    Screen screen;
    screen.textattr(31);
    std::string out;
    renderer.render(screen, out);
    EXPECT_EQ(out, "");
    screen.clrscr();
    renderer.render(screen, out);
    // Attribute 31 is 0x1F, bright white on blue, which is SGR 97 and 44 after a reset. The erase
    // fills the screen with that blue in one go, so no spaces follow, and the single ESC [2J shows
    // that it is cleared once.
    EXPECT_EQ(out, "\x1b[0;97;44m\x1b[2J\x1b[H");
}

} // namespace

namespace {

// An output that takes no C0 moves (wine's console acts on CR and LF itself): every move, to a
// row's first column and a line down at the end included, is a sequence, and the terminal
// still shows the page. Each row is written at column 40 and then at column 1, the move CR
// would make; the last row's text makes the way out scroll.
TEST(RenderWithoutC0Moves, EveryMoveIsASequence)
{
    console::Output output;
    output.colours = console::Output::Colours::rgb;
    output.c0_moves = false;
    // The renderer is built straight from an Output, since `c0_moves` is set there by hand and not
    // chosen by a terminal's name.
    Renderer renderer(output);
    Emulator emulator(80, 25);
    Screen screen;
    screen.textattr(0x1F);
    screen.clrscr();
    std::string all;
    for (int row = 1; row <= console::rows; ++row) {
        // "right" fills columns 40 to 44, so the step to "left" goes back to column 1 of the same
        // row, where a carriage return would be the shortest move. It is rendered in between, so
        // that this move really has to be made.
        screen.gotoxy(40, row);
        screen.write("right");
        std::string out;
        renderer.render(screen, out);
        screen.gotoxy(1, row);
        screen.write("left");
        renderer.render(screen, out);
        emulator.feed(out);
        all += out;
    }
    std::string out;
    // The last row holds text, so the way out needs a line down at the bottom of the screen. That
    // is the one place where a line feed would be hard to replace, as the page has to scroll.
    renderer.finish(screen, out);
    emulator.feed(out);
    all += out;
    EXPECT_EQ(all.find_first_of("\r\n"), std::string::npos);
    // The way out scrolled the page up a row, the cursor on the new last row.
    for (int row = 2; row <= console::rows; ++row) {
        // Row 1 has scrolled off the top, so the loop starts with page row 2, now on terminal row
        // 1.
        EXPECT_EQ(emulator.text(row - 1, 1, 4), "left") << row;
        EXPECT_EQ(emulator.text(row - 1, 40, 5), "right") << row;
    }
    EXPECT_EQ(emulator.cursor(), (e2e::Position{1, 25}));
}

} // namespace
