// The browser page as the PC's console: the screen model shown in the page's #screen, keys
// from the page's keyboard events, tones through WebAudio, the page's clock. The calls into the
// page are the imports in page_library.js; the page calls back through the exports here.
#pragma once

#include <cstdint>

extern "C" {
// From the page, while the program waits or runs: a key pressed (its KeyboardEvent key and
// code, the modifiers as pc_keys counts them); true if it was the program's, and the page
// keeps it from the browser.
bool unitmenu_key(const char* key, const char* code, unsigned modifiers);
// Text that arrives in one go (a paste, a phone's keyboard), typed in order.
void unitmenu_text(const char* utf8);
// The Unicode character the page shows for a code-page-437 code.
unsigned unitmenu_glyph(int code);
}
