/*
 * Drives the program as nested loops: each pass sets the colours, repaints the whole menu, reads
 * one key and acts on it. The main menu calls the three submenus, and these call the conversion
 * screens; returning from any of them lands in the caller's loop, which paints its menu afresh. No
 * state is kept between passes except the console's own attribute and cursor.
 */
#include "menus/menus.h"

#include "conversions/conversions.h"

namespace unitmenu {

void mainmenu()
{
    char ch;
    for (;;) {
        // Set on every pass, because a submenu returns with its own colours still current, 30 or
        // 78.
        textattr(31);
        clrscr();
        gotoxy(25, 8);
        printf("****** Main Menu ******\n");
        printf("\n\n");
        printf("\t\t\t1.CONVERT TEMPERATURE\n\n");
        printf("\t\t\t2.CONVERT SMALL MEASUREMENTS\n\n");
        printf("\t\t\t3.CONVERT DISTANCE\n\n");
        printf("\t\t\t4.EXIT TO DOS\n");
        printf("\n\t\t\tPLEASE ENTER YOUR CHOICE: ");
        // Takes one key without waiting for Enter and echoes it. A key with no character arrives
        // as 0 and then its scan code, so it makes two passes: Up gives 0 and 72, two invalid
        // choices.
        ch = getche();
        if (ch == '1') {
            tempmenu();
        } else if (ch == '2') {
            measure();
        } else if (ch == '3') {
            distance();
        } else if (ch == '4') {
            clrscr();
            gotoxy(20, 10);
            printf("\t\tPROGRAM TERMINATED");
            // The only way out of the loop; mainmenu is declared [[noreturn]], so this call must
            // not come back.
            exit(0);
        } else {
            // The 29 characters fill columns 20 to 48 of row 25, so the notice does not wrap. It
            // stays about 700 ms, 400 in beep and 300 in the delay, before the next pass clears
            // it.
            gotoxy(20, 25);
            printf("THAT'S NOT ON THE MENU,DOPE!!");
            beep();
            delay(300);
        }
    }
}

void tempmenu()
{
    char ch;
    for (;;) {
        // The conversion screens leave white on red or white on blue behind, so yellow on blue is
        // restored before clearing.
        textattr(30);
        clrscr();
        gotoxy(25, 8);
        printf("****** TEMERATURE CONVERSION ******\n");
        printf("\n\n");
        printf("\t\t\t 1.CONVERT CELCIUS TO FARENHEIT\n\n");
        printf("\t\t\t 2.CONVERT FARENHEIT TO CELCIUS\n\n");
        printf("\t\t\t 3.RETURN TO MAIN MENU\n\n");
        printf("\t\t\t PLEASE ENTER YOUR CHOICE: ");
        ch = getche();
        if (ch == '1') {
            celc_to_farn();
        } else if (ch == '2') {
            farn_to_celc();
        } else if (ch == '3') {
            return;
        } else {
            gotoxy(20, 25);
            printf("THAT'S NOT ON THE MENU,DOPE!!");
            beep();
            delay(300);
        }
    }
}

void measure()
{
    char ch;
    for (;;) {
        textattr(30);
        clrscr();
        gotoxy(25, 8);
        printf(" ****** MEASUREMENT CONVERSION ****** ");
        printf("\n\n");
        printf("\t\t\t1.CONVERT INCHES TO CENTIMETERS\n\n ");
        printf("\t\t\t2.CONVERT CENTIMETERS TO INCHES\n\n ");
        printf("\t\t\t3.RETURN TO MAIN MENU\n\n");
        printf("\t\t\tPLEASE ENTER YOUR CHOICE: ");
        ch = getche();
        if (ch == '1') {
            inch_to_cent();
        } else if (ch == '2') {
            cent_to_inch();
        } else if (ch == '3') {
            return;
        } else {
            gotoxy(20, 25);
            printf("THAT'S NOT ON THE MENU,DOPE!!");
            beep();
            delay(300);
        }
    }
}

void distance()
{
    char ch;
    for (;;) {
        // miles_to_kilos sets no attribute and relies on this one, while kilos_to_miles leaves 30
        // behind; hence it is set on each pass.
        textattr(78);
        clrscr();
        gotoxy(25, 8);
        printf("****** DISTANCE CONVERSION ******\n\n");
        printf("\t\t\t1.CONVERT KILOMETERS TO MILES\n\n");
        printf("\t\t\t2.CONVERT MILES TO KILOMETERS\n\n");
        printf("\t\t\t3.RETURN TO MAIN MENU\n\n");
        printf("\t\t\tPLEASE ENTER YOUR CHOICE: ");
        ch = getche();
        if (ch == '1') {
            kilos_to_miles();
        } else if (ch == '2') {
            miles_to_kilos();
        } else if (ch == '3') {
            return;
        } else {
            gotoxy(20, 25);
            printf("THAT'S NOT ON THE MENU,DOPE!!");
            beep();
            delay(300);
        }
    }
}

// Blocks for 400 ms while the two tones play, and ends in silence: a tone lasts until the next
// sound or nosound.
void beep()
{
    sound(2500);
    delay(200);
    sound(1500);
    delay(200);
    nosound();
}

} // namespace unitmenu
