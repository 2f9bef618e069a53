/*
 * Wraps one libvterm terminal so that tests can drive it and read it back. Bytes given to `feed`
 * change libvterm's own screen and state, which the reading methods query afresh on each call,
 * turning its zero-based, row-first positions into ones that count from 1. What libvterm reports
 * by itself, such as bells, cursor visibility and reply bytes, arrives through the static
 * functions in `Callbacks`, which store it in the emulator's fields. Keys take the same way out:
 * `press` and `type` leave their bytes in `output_` until `take_output` collects them.
 */
#include "emulator.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vterm.h>

namespace e2e {

namespace {

Colour colour_of(const VTermColor& c, bool is_default)
{
    // Tested first because a default colour still carries a concrete value, which would otherwise
    // be reported as an index or RGB. The caller does the test, since libvterm flags default
    // foreground and background separately.
    if (is_default) return {};
    if (VTERM_COLOR_IS_INDEXED(&c)) return Colour::indexed(c.indexed.idx);
    return Colour::rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

} // namespace

// The tests' own encoder, apart from the renderer's on purpose: what the tests expect is not
// built by the code under test.
void append_utf8(std::string& out, char32_t c)
{
    // The lead byte tells the length and each further byte carries six bits: U+2588 falls in the
    // three-byte branch and gives E2 96 88.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::ostream& operator<<(std::ostream& out, const Colour& colour)
{
    switch (colour.kind) {
    case Colour::Kind::Default: return out << "default";
    case Colour::Kind::Indexed: return out << "index " << colour.index;
    case Colour::Kind::Rgb:
        // Without the casts the stream would print the 8-bit components as characters, not
        // numbers.
        return out << "rgb(" << int(colour.red) << "," << int(colour.green) << ","
                   << int(colour.blue) << ")";
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const Position& position)
{
    return out << "(col " << position.col << ", row " << position.row << ")";
}

struct Emulator::Callbacks {
    static int settermprop(VTermProp prop, VTermValue* value, void* user)
    {
        // `user` is the `this` that the constructor registered. `value` is a union, so `boolean`
        // is read only for the two properties known to hold one.
        auto& e = *static_cast<Emulator*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) e.cursor_visible_ = value->boolean;
        if (prop == VTERM_PROP_ALTSCREEN) e.altscreen_active_ = value->boolean;
        return 1;
    }
    static int bell(void* user)
    {
        ++static_cast<Emulator*>(user)->bells_;
        return 1;
    }
    static void output(const char* bytes, std::size_t length, void* user)
    {
        // Appends, because several replies or keys may come before the next take_output().
        static_cast<Emulator*>(user)->output_.append(bytes, length);
    }
    // By name, every member (GCC warns of any left out), so that a libvterm whose struct
    // changes shows at the build rather than calling the wrong function.
    static constexpr VTermScreenCallbacks screen = {
        .damage = nullptr,
        .moverect = nullptr,
        .movecursor = nullptr,
        .settermprop = settermprop,
        .bell = bell,
        .resize = nullptr,
        .sb_pushline = nullptr,
        .sb_popline = nullptr,
    };
};

Emulator::Emulator(int cols, int rows, bool altscreen)
    : cols_(cols), rows_(rows), vt_(vterm_new(rows, cols))
{
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, Callbacks::output, this);
    screen_ = vterm_obtain_screen(vt_);
    // Registered before the reset below, so that the properties the reset announces already reach
    // the fields. libvterm keeps `this` from here on, so the object must stay at its address.
    vterm_screen_set_callbacks(screen_, &Callbacks::screen, this);
    if (altscreen) vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

Emulator::~Emulator()
{
    // Frees the screen as well, which belongs to `vt_`.
    vterm_free(vt_);
}

void Emulator::feed(std::string_view bytes)
{
    vterm_input_write(vt_, bytes.data(), bytes.size());
}

void Emulator::resize(int cols, int rows)
{
    // Kept in step with libvterm's size, as the bounds checks and page_top() rely on them.
    cols_ = cols;
    rows_ = rows;
    vterm_set_size(vt_, rows, cols);
}

void Emulator::press(Key key, unsigned modifiers)
{
    // Indexed by Key's value, so the entries must follow the enum's order; the assertion below
    // checks only their number (F12 is 25, hence 26 entries).
    static const int keys[] = {
        VTERM_KEY_ENTER,        VTERM_KEY_TAB,          VTERM_KEY_BACKSPACE,
        VTERM_KEY_ESCAPE,       VTERM_KEY_UP,           VTERM_KEY_DOWN,
        VTERM_KEY_LEFT,         VTERM_KEY_RIGHT,        VTERM_KEY_INS,
        VTERM_KEY_DEL,          VTERM_KEY_HOME,         VTERM_KEY_END,
        VTERM_KEY_PAGEUP,       VTERM_KEY_PAGEDOWN,     VTERM_KEY_FUNCTION(1),
        VTERM_KEY_FUNCTION(2),  VTERM_KEY_FUNCTION(3),  VTERM_KEY_FUNCTION(4),
        VTERM_KEY_FUNCTION(5),  VTERM_KEY_FUNCTION(6),  VTERM_KEY_FUNCTION(7),
        VTERM_KEY_FUNCTION(8),  VTERM_KEY_FUNCTION(9),  VTERM_KEY_FUNCTION(10),
        VTERM_KEY_FUNCTION(11), VTERM_KEY_FUNCTION(12),
    };
    static_assert(std::size(keys) == static_cast<std::size_t>(Key::F12) + 1);
    // The modifier bits pass through unconverted, so Modifier must keep libvterm's values: shift
    // with ctrl is 5 in both.
    vterm_keyboard_key(vt_, static_cast<VTermKey>(keys[static_cast<int>(key)]),
                       static_cast<VTermModifier>(modifiers));
}

void Emulator::type(char32_t character, unsigned modifiers)
{
    vterm_keyboard_unichar(vt_, character, static_cast<VTermModifier>(modifiers));
}

std::string Emulator::take_output()
{
    std::string out = std::move(output_);
    // A moved-from string has unspecified contents; clearing it makes sure no byte is returned
    // twice.
    output_.clear();
    return out;
}

Cell Emulator::cell(int col, int row) const
{
    // page_cell() relies on this too: on 24 rows by 80 columns, page row 1 becomes row 0 here and
    // reads as blank.
    if (col < 1 || col > cols_ || row < 1 || row > rows_) return {};
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    Cell result;
    // Only the first code point is kept; text() also gives the combining marks.
    result.ch = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
    result.width = c.width;
    result.fg = colour_of(c.fg, VTERM_COLOR_IS_DEFAULT_FG(&c.fg));
    result.bg = colour_of(c.bg, VTERM_COLOR_IS_DEFAULT_BG(&c.bg));
    result.bold = c.attrs.bold;
    result.underline = c.attrs.underline != 0;
    result.blink = c.attrs.blink;
    result.reverse = c.attrs.reverse;
    return result;
}

std::string Emulator::text(int row, int col, int len) const
{
    std::string out;
    if (row < 1 || row > rows_) return out;
    // `end` is exclusive: on 80 columns, `col` 78 with `len` 10 gives min(81, 88), so columns 78
    // to 80 are read. Columns left of 1 use up part of `len`.
    int end = len < 0 ? cols_ + 1 : std::min(cols_ + 1, col + len);
    for (int x = std::max(col, 1); x < end; ++x) {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, x - 1}, &c);
        if (c.chars[0] == static_cast<uint32_t>(-1)) continue; // right half of a wide character
        if (c.chars[0] == 0) {
            out += ' ';
            continue;
        }
        // A full cell has no closing zero, so the index is checked before the character.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
            append_utf8(out, static_cast<char32_t>(c.chars[i]));
    }
    return out;
}

Position Emulator::page_cursor() const
{
    const Position at = cursor();
    return {at.col, at.row + page_top() - 1};
}

std::string Emulator::dump() const
{
    std::string out;
    for (int row = 1; row <= rows_; ++row) {
        std::string line = text(row, 1, cols_);
        // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole line is
        // erased.
        line.erase(line.find_last_not_of(' ') + 1);
        char label[16];
        std::snprintf(label, sizeof label, "%2d|", row + page_top() - 1);
        out += label + line + "\n";
    }
    return out;
}

Position Emulator::cursor() const
{
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.col + 1, pos.row + 1};
}

Cell Emulator::pen() const
{
    // The pen is read from the state layer, not from a cell, so `ch` and `width` keep their
    // defaults.
    const VTermState* state = vterm_obtain_state(vt_);
    auto get = [&](VTermAttr attr) {
        VTermValue value{};
        vterm_state_get_penattr(state, attr, &value);
        return value;
    };
    Cell result;
    // Named copies, since the default-colour macros need an address.
    VTermColor fg = get(VTERM_ATTR_FOREGROUND).color;
    VTermColor bg = get(VTERM_ATTR_BACKGROUND).color;
    result.fg = colour_of(fg, VTERM_COLOR_IS_DEFAULT_FG(&fg));
    result.bg = colour_of(bg, VTERM_COLOR_IS_DEFAULT_BG(&bg));
    result.bold = get(VTERM_ATTR_BOLD).boolean;
    result.underline = get(VTERM_ATTR_UNDERLINE).number != 0;
    result.blink = get(VTERM_ATTR_BLINK).boolean;
    result.reverse = get(VTERM_ATTR_REVERSE).boolean;
    return result;
}

} // namespace e2e
