/*
 * Finds scan codes by linear search through the header's constant tables, and settles which
 * modifier counts when several are held.
 */
#include "console/pc_keys.h"

namespace console::pc_keys {

std::uint8_t scan_code(const PcKey& key, unsigned modifiers)
{
    if (modifiers & meta) modifiers |= alt;
    // A 0 entry falls through to the next modifier: Home with Alt and Ctrl gives 119, its Ctrl
    // code.
    if ((modifiers & alt) && key.alt) return key.alt;
    if ((modifiers & ctrl) && key.ctrl) return key.ctrl;
    if ((modifiers & shift) && key.shift) return key.shift;
    return key.plain;
}

std::optional<std::uint8_t> alt_code(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    for (const AltRow& row : alt_rows) {
        auto at = row.keys.find(static_cast<char>(c));
        // 'd' is at 2 in the row starting at 30, giving 32.
        if (at != std::string_view::npos) return static_cast<std::uint8_t>(row.first_code + at);
    }
    return std::nullopt;
}

const PcKey* named_key(std::string_view name)
{
    for (const NamedKey& entry : named_keys) {
        if (entry.name == name) return &entry.key;
    }
    return nullptr;
}

} // namespace console::pc_keys
