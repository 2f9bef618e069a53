#include "conversions/conversions.h"

namespace unitmenu {

double is_ok()
{
    char inchar = 0;
    int flag = 0;
    int c = 0;
    char outchar[80];
    char* endptr;
    double ch;

    while ((inchar = getch()) != 13) {
        flag = 0;
        if ((inchar >= '0' && inchar <= '9') || inchar == '.' || inchar == '-') flag = 1;
        // outchar holds 79 characters and the terminating zero: a key past that is refused.
        if (flag == 1 && c < 79) {
            printf("%c", inchar);
            outchar[c] = inchar;
            c++;
        } else {
            beepme();
        }
    }
    outchar[c] = 0;
    ch = strtod(outchar, &endptr);
    return ch;
}

void beepme()
{
    sound(2500);
    delay(200);
    sound(1500);
    delay(200);
    nosound();
}

} // namespace unitmenu
