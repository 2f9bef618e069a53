// The PC console as the program sees it: the screen, the keyboard, the speaker and the clock.
// The operations keep their PC names and live in this namespace, so that the program's calls
// reach them and never the C library's functions of the same names.
#pragma once

namespace console {

// Screen: 80 columns by 25 rows, counted from 1, column first.
void textattr(int attribute);
void clrscr();
void gotoxy(int column, int row);
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Keyboard: one 8-bit code per call; a key with no character gives 0, then its scan code.
int getch();
int getche();

// Speaker and clock.
void sound(int hertz);
void nosound();
void delay(int milliseconds);

// Decimal reading with '.' as the point whatever the locale.
double strtod(const char* text, char** end);

// Ends the program with that status; the screen is left as it is.
[[noreturn]] void exit(int status);

} // namespace console
