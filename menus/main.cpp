/*
 * Hands control to the main menu, which never returns here.
 */
#include "menus/menus.h"

int main()
{
    unitmenu::mainmenu();
}
