// Runs a program in this console and writes the console's state before and after it, the
// program's exit code, and the state it keeps while it runs, into a file: what a
// Windows user's console is left with and what it is while the program runs, for the tests
// under wine.
//
//   console_state.exe FILE PROGRAM
#include <windows.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// The input and output modes, the cursor's size and visibility, the colour table, the
// buffer's size and the attributes text is written in.
std::string console_state()
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD input_mode = 0, output_mode = 0;
    GetConsoleMode(input, &input_mode);
    GetConsoleMode(output, &output_mode);
    CONSOLE_CURSOR_INFO cursor{};
    GetConsoleCursorInfo(output, &cursor);
    CONSOLE_SCREEN_BUFFER_INFOEX info{};
    info.cbSize = sizeof info;
    GetConsoleScreenBufferInfoEx(output, &info);
    char text[512];
    int length = std::snprintf(text, sizeof text,
                               "input %lx output %lx cursor %lu %d size %dx%d text %x table",
                               input_mode, output_mode, cursor.dwSize, cursor.bVisible,
                               info.dwSize.X, info.dwSize.Y, info.wAttributes);
    std::string state(text, static_cast<std::size_t>(length));
    for (COLORREF colour : info.ColorTable) {
        length = std::snprintf(text, sizeof text, " %06lx", colour);
        state.append(text, static_cast<std::size_t>(length));
    }
    return state;
}

BOOL WINAPI waits_on(DWORD)
{
    return TRUE;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: console_state FILE PROGRAM\n");
        return 2;
    }
    // Ctrl+C is for the program: this one waits for it to end. (A handler, not the flag that
    // ignores Ctrl+C, which the program would inherit.)
    SetConsoleCtrlHandler(waits_on, TRUE);
    const std::string before = console_state();
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string command = argv[2];
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::fprintf(stderr, "console_state: cannot start %s\n", argv[2]);
        return 1;
    }
    // The state looked at every 10 ms while the program runs: the one seen most often is the
    // program's (the others are moments of its start and its way out).
    std::map<std::string, int> seen;
    while (WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT)
        ++seen[console_state()];
    std::string during = before;
    int most = 0;
    for (const auto& [state, times] : seen) {
        if (times > most) {
            during = state;
            most = times;
        }
    }
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    const std::string after = console_state();
    FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) return 1;
    std::fprintf(file, "before %s\nstatus %lx\nafter %s\nduring %s\n", before.c_str(), status,
                 after.c_str(), during.c_str());
    return std::fclose(file) == 0 ? 0 : 1;
}
