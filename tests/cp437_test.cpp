#include "console/cp437.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

namespace cp437 = console::cp437;

namespace {

std::string describe(int code)
{
    return "code " + std::to_string(code);
}

TEST(CodePage, KnownGlyphs)
{
    struct Case {
        int code;
        char32_t glyph;
    };
    const Case cases[] = {
        {0, U' '},   {1, U'☺'},   {3, U'♥'},   {8, U'◘'},        {13, U'♪'},  {27, U'←'},
        {31, U'▼'},  {32, U' '},  {65, U'A'},  {126, U'~'},      {127, U'⌂'}, {128, U'Ç'},
        {156, U'£'}, {171, U'½'}, {176, U'░'}, {179, U'│'},      {196, U'─'}, {201, U'╔'},
        {205, U'═'}, {219, U'█'}, {224, U'α'}, {225, U'ß'},      {227, U'π'}, {230, U'µ'},
        {248, U'°'}, {253, U'²'}, {254, U'■'}, {255, U'\u00A0'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.code));
        EXPECT_EQ(cp437::to_unicode(static_cast<std::uint8_t>(c.code)), c.glyph);
    }
}

// A slip in the table shows as two codes with one glyph; only 0 and the space share theirs.
TEST(CodePage, EveryCodeButZeroHasItsOwnGlyph)
{
    // Maps each glyph to the first code that showed it, so a repeat can name both codes.
    std::map<char32_t, int> first_code;
    for (int code = 0; code < 256; ++code) {
        auto [at, fresh] = first_code.try_emplace(cp437::to_unicode(code), code);
        // Codes run upwards, so 0 claims the space glyph first and 32 then finds it taken, the one
        // repeat allowed. Code 255 does not collide, as its glyph is the no-break space U+00A0.
        if (!fresh && !(at->second == 0 && code == ' ')) {
            ADD_FAILURE() << describe(code) << " repeats the glyph of " << describe(at->second);
        }
    }
}

TEST(CodePage, RoundTripsEveryCode)
{
    // Starts at 1 because 0 cannot come back: its glyph is the space, which maps to 32.
    for (int code = 1; code < 256; ++code) {
        SCOPED_TRACE(describe(code));
        EXPECT_EQ(cp437::from_unicode(cp437::to_unicode(code)), code);
    }
    EXPECT_EQ(cp437::from_unicode(cp437::to_unicode(0)), ' '); // 0 shows as the space
}

TEST(CodePage, FromUnicode)
{
    struct Case {
        char32_t character;
        int code;
    };
    // Several characters may lead to one code: control characters keep their own number, so U+000D
    // gives 13 just as the note glyph does, and Greek β shares 225 with ß. A character with no
    // place in the page gives -1, as does U+0080, since numbers above 127 are not passed through.
    const Case cases[] = {
        {U'\0', 0},     {U'\x01', 1},        {U'\r', 13},      {U'\x1b', 27},   {U'a', 'a'},
        {U'\x7f', 127}, {U'é', 130},         {U'\u00A0', 255}, {U'β', 225},     {U'μ', 230},
        {U'Ω', 234},    {U'€', -1},          {U'©', -1},       {U'\uFFFD', -1}, {U'😀', -1},
        {U'\x80', -1},  {U'\U0010FFFF', -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("U+" + std::to_string(static_cast<unsigned>(c.character)));
        EXPECT_EQ(cp437::from_unicode(c.character), c.code);
    }
}

TEST(CodePage, StandinsArePrintableAscii)
{
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(describe(code));
        const char standin = cp437::ascii_standin(code);
        // The two bounds also reject control characters and, where char is signed, bytes above
        // 127, which would be negative.
        EXPECT_GE(standin, ' ');
        EXPECT_LE(standin, '~');
        // Printable ASCII must stand for itself, so plain text is unchanged by the substitution.
        if (code >= ' ' && code <= '~') {
            EXPECT_EQ(standin, code);
        }
    }
}

TEST(CodePage, StandinsResembleTheGlyph)
{
    struct Case {
        int code;
        char standin;
    };
    const Case cases[] = {
        {0, ' '},   {24, '^'},  {26, '>'},  {128, 'C'}, {130, 'e'}, {142, 'A'}, {164, 'n'},
        {176, '#'}, {178, '#'}, {179, '|'}, {186, '|'}, {191, '+'}, {196, '-'}, {197, '+'},
        {201, '+'}, {205, '='}, {218, '+'}, {219, '#'}, {223, '#'}, {248, 'o'}, {255, ' '},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.code));
        EXPECT_EQ(cp437::ascii_standin(static_cast<std::uint8_t>(c.code)), c.standin);
    }
    for (int code = 179; code <= 218; ++code) { // the lines and corners
        SCOPED_TRACE(describe(code));
        EXPECT_NE(std::string_view("+-|=").find(cp437::ascii_standin(code)),
                  std::string_view::npos);
    }
}

} // namespace
