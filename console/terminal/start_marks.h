// Moments of the program's start, for the benchmark's account of where the start goes. With
// UNITMENU_START_MARKS naming a file, each mark keeps the monotonic clock's time, and all of
// them are written there, a line each ("phase nanoseconds"), as the program ends; without it a
// mark costs one look at a flag.
#pragma once

namespace console::start_marks {

// `phase` names what has just ended; a string literal.
void mark(const char* phase);

} // namespace console::start_marks
