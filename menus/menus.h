// The entry point's menus and the alert of an invalid choice.
#pragma once

namespace unitmenu {

[[noreturn]] void mainmenu();
void tempmenu();
void measure();
void distance();
void beep();

} // namespace unitmenu
