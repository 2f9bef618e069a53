/*
 * Turns a control sequence's parameter text into numbers in one pass, or into nothing at the first
 * character that does not fit.
 */
#include "console/terminal/csi_parameters.h"

#include <algorithm>

namespace console::keys {

std::optional<Parameters> parse_parameters(std::string_view text)
{
    Parameters p;
    if (text.empty()) return p;
    p.count = 1;
    for (char c : text) {
        Parameter& field = p.fields[p.count - 1];
        if (c == ';') {
            if (p.count == p.fields.size()) return std::nullopt;
            ++p.count;
        } else if (c == ':') {
            if (field.count == field.values.size()) return std::nullopt;
            ++field.count;
            p.has_sub_parameters = true;
        } else if (c >= '0' && c <= '9') {
            int& value = field.values[field.count - 1];
            // Capped after every digit, so a long run of digits stays at 0x110000 and cannot
            // overflow the int.
            value = std::min(value * 10 + (c - '0'), largest_value);
        } else {
            return std::nullopt;
        }
    }
    return p;
}

} // namespace console::keys
