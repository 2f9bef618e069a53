// The floor of the Windows build's start: the main menu's cells, made as unitmenu.exe makes
// them, put on the console in one WriteConsoleOutputW with the cursor after the prompt; then a
// key is waited for. What unitmenu.exe does before its page, without the rest.
#include <windows.h>

#include "console/screen.h"
#include "console/windows/frame.h"
#include "tests/pages.h"

int main()
{
    console::Screen screen;
    pages::draw(screen, pages::main_menu);
    const auto frame = console::windows::changed_frame(nullptr, screen);
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    SMALL_RECT area{0, 0, console::columns - 1, console::rows - 1};
    WriteConsoleOutputW(output, reinterpret_cast<const CHAR_INFO*>(frame->cells.data()),
                        COORD{console::columns, console::rows}, COORD{0, 0}, &area);
    SetConsoleCursorPosition(output, COORD{static_cast<SHORT>(pages::main_menu.cursor.col - 1),
                                           static_cast<SHORT>(pages::main_menu.cursor.row - 1)});
    for (;;) {
        INPUT_RECORD record;
        DWORD read = 0;
        if (!ReadConsoleInputW(input, &record, 1, &read)) return 1;
        if (read == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return 0;
    }
}
