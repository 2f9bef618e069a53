/*
 * Each function runs one conversion from start to finish: clear the screen, prompt on row 12, read
 * a number through is_ok, convert it and print both values to three decimals. They share only the
 * console's attribute and cursor, and return to the menu loop that called them, which repaints.
 */
#include "conversions/conversions.h"

namespace unitmenu {

void celc_to_farn()
{
    // 79 is 0x4F, white on red; it comes before clrscr, which clears in the current attribute.
    textattr(79);
    clrscr();
    gotoxy(1, 12);
    printf("\t\tPLEASE ENTER A VALUE IN DEGREES CELCIUS: ");
    double celcius = is_ok();
    double farenheit = 1.8 * celcius + 32;
    // is_ok does not echo Enter, so the leading newline takes the result off the prompt's row.
    printf("\n\t\t%0.3lf degrees celcius is equal to %0.3lf degrees farenheit", celcius, farenheit);
    // Without this hold the calling menu would clear the result at once.
    delay(2000);
}

void farn_to_celc()
{
    textattr(31);
    clrscr();
    gotoxy(1, 12);
    printf("\t\tPLEASE ENTER A VALUE IN DEGREES FARENHEIT: ");
    double farenheit = is_ok();
    // For 212: 180 * 5 is 900, and 900 / 9 gives 100.
    double celcius = (farenheit - 32) * 5;
    celcius = celcius / 9;
    printf("\n\t%0.3lf degrees farenheit is equal to %0.3lf degreees celcius ", farenheit, celcius);
    delay(2000);
}

void cent_to_inch()
{
    textattr(30);
    clrscr();
    gotoxy(1, 12);
    printf("\t\tENTER A VALUE IN CENTIMETERS: ");
    double cents = is_ok();
    double inches = cents * 0.3937;
    printf("\n\t\t%0.3lf Centimeters is equal to %0.3lf Inches", cents, inches);
    delay(2000);
}

void inch_to_cent()
{
    textattr(78);
    clrscr();
    gotoxy(1, 12);
    printf("\t\tPLEASE ENTER A VALUE IN INCHES: ");
    double inches = is_ok();
    double cents = inches * 2.54;
    printf("\n\t\t%0.3lf inches equals %0.3lf centimeters ", inches, cents);
    delay(2000);
}

void kilos_to_miles()
{
    textattr(30);
    clrscr();
    gotoxy(1, 12);
    printf("\t\tPLEASE ENTER DISTANCE IN KILOMETERS: ");
    double kilos = is_ok();
    double miles = kilos * 0.6214;
    printf("\n\t\t%0.3lf Kilometers equals %0.3lf miles", kilos, miles);
    delay(2000);
}

// No colour of its own: the screen is cleared in the distance menu's yellow on red.
void miles_to_kilos()
{
    clrscr();
    gotoxy(1, 12);
    printf("\t\tPLEASE ENTER DISTAMCE IN MILES: ");
    double miles = is_ok();
    double kilos = miles * 1.6093;
    printf("\n\t\t%0.3lf MILES EQUALS %0.3lf KILOMETERS ", miles, kilos);
    delay(2000);
}

} // namespace unitmenu
