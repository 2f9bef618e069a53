// The parameters of a control sequence (ESC [ ... final) as the keys' forms use them.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace console::keys {

// Up to three parameters separated by ';', each up to three values separated by ':' (kitty's
// sub-parameters); an empty value is 0. Anything else (private markers, more numbers) is no key.
struct Parameter {
    std::array<int, 3> values{};
    std::size_t count = 1;
};
struct Parameters {
    std::array<Parameter, 3> fields{};
    std::size_t count = 0;
    bool has_sub_parameters = false;

    int operator[](std::size_t field) const { return fields[field].values[0]; }
    // Plain numbers, as the xterm and VT220 forms have: at most that many.
    bool plain(std::size_t most) const { return count <= most && !has_sub_parameters; }
};

// A value larger than any key's is kept at this, beyond every character.
inline constexpr int largest_value = 0x110000;

std::optional<Parameters> parse_parameters(std::string_view text);

} // namespace console::keys
