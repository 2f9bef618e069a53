// The number entry and the six conversion screens.
#pragma once

#include "console/console.h"

namespace unitmenu {

// The program's calls go to the console's operations, never to the C library's printf, exit or
// strtod of the same names.
using console::clrscr;
using console::delay;
using console::exit;
using console::getch;
using console::getche;
using console::gotoxy;
using console::nosound;
using console::printf;
using console::sound;
using console::strtod;
using console::textattr;

double is_ok();
void beepme();

void celc_to_farn();
void farn_to_celc();
void cent_to_inch();
void inch_to_cent();
void kilos_to_miles();
void miles_to_kilos();

} // namespace unitmenu
