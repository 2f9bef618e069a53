// UTF-8 as keyboards deliver it, one character at a time, and as terminals are sent it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace console::utf8 {

struct Character {
    enum class Status {
        complete,  // `value` is the character, `length` its bytes
        truncated, // the bytes end inside a well-formed character: its rest may still come
        invalid,   // the first byte cannot start or continue one: it stands by itself (length 1)
    };
    Status status = Status::invalid;
    char32_t value = 0;
    std::size_t length = 1;
};

// The character at the front of `bytes` (not empty). Overlong forms, surrogates and values
// beyond U+10FFFF are not well-formed.
Character first(std::string_view bytes);

// Appends a character of the Basic Multilingual Plane (every glyph the PC has) as UTF-8.
void append(std::string& out, char32_t character);

} // namespace console::utf8
