// Runs a program in this console and, while it runs, sets the console window's size each time
// a file appears that holds "COLUMNS ROWS", removing the file once the size is set: the window
// made smaller or larger as a user drags its edge, for the tests under wine, where the size of
// the terminal that wine runs in does not reach the console.
//
//   window_sizer.exe FILE PROGRAM
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

BOOL WINAPI waits_on(DWORD)
{
    return TRUE;
}

// The window's new size from the file, set from its top-left cell; false when there is none.
bool size_from(const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    int columns = 0, rows = 0;
    const bool read = std::fscanf(file, "%d %d", &columns, &rows) == 2;
    std::fclose(file);
    if (!read) return false; // not yet written whole
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(output, &info);
    const SMALL_RECT window{info.srWindow.Left, info.srWindow.Top,
                            static_cast<SHORT>(info.srWindow.Left + columns - 1),
                            static_cast<SHORT>(info.srWindow.Top + rows - 1)};
    if (!SetConsoleWindowInfo(output, TRUE, &window))
        std::fprintf(stderr, "window_sizer: cannot make the window %dx%d\n", columns, rows);
    std::remove(path);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_sizer FILE PROGRAM\n");
        return 2;
    }
    // Ctrl+C is for the program: this one waits for it to end.
    SetConsoleCtrlHandler(waits_on, TRUE);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string command = argv[2];
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::fprintf(stderr, "window_sizer: cannot start %s\n", argv[2]);
        return 1;
    }
    while (WaitForSingleObject(process.hProcess, 5) == WAIT_TIMEOUT)
        size_from(argv[1]);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
