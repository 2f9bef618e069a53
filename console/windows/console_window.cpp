// The Windows console as the PC's console: the screen model out, the key events in, the
// speaker, and the ways out, each leaving the console as the user had it: its modes, its
// cursor, its colour table and its earlier output.
//
// Where the console takes virtual-terminal sequences (Windows 10 on, Windows Terminal), the
// shared renderer draws the page with the PC's exact colours as 24-bit ones, in the console's
// alternate screen; the colour table, which Windows Terminal never shows, is left alone. Where
// it refuses them, the cells go out by WriteConsoleOutputW with the colour table set to the
// PC's palette for the run. Wine's console takes the sequences but keeps them as characters of
// its own, handing them on to the terminal it runs in: there the buffer is made wide enough
// that no frame wraps in it, and every move is a sequence.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "console/device.h"
#include "console/render.h"
#include "console/view.h"
#include "console/windows/frame.h"
#include "console/windows/keyboard.h"
#include "console/windows/wave_out.h"

namespace console {
namespace {

using windows::ConsoleCell;
using Clock = std::chrono::steady_clock;

static_assert(sizeof(ConsoleCell) == sizeof(CHAR_INFO) &&
                  alignof(ConsoleCell) == alignof(CHAR_INFO),
              "a frame's cells are handed to the console as CHAR_INFOs");
static_assert(windows::left_alt_pressed == LEFT_ALT_PRESSED &&
                  windows::right_ctrl_pressed == RIGHT_CTRL_PRESSED &&
                  windows::shift_pressed == SHIFT_PRESSED && windows::enhanced_key == ENHANCED_KEY,
              "the key table reads the console's own control-key bits");

// Not in every SDK's headers: a timer that keeps to the millisecond (Windows 10 1803 on).
constexpr DWORD create_waitable_timer_high_resolution = 0x00000002;
// What a program ended by Ctrl+C returns: STATUS_CONTROL_C_EXIT.
constexpr UINT control_c_exit = 0xC000013A;
// Keys typed ahead that are kept; while this many wait, the console is not read, so that the
// rest waits in the console's own queue.
constexpr std::size_t most_keys_queued = 16384;
// Records taken from the console at a time.
constexpr DWORD records_per_read = 128;
// How often the window's size is looked at: a window made larger or smaller without its buffer
// (the height of a console with a long buffer, say) sends no event.
constexpr DWORD size_look_ms = 50;
// The PC's underline cursor: two of the sixteen scan lines of a character cell.
constexpr DWORD pc_cursor_percent = 13;
// The output mode that takes virtual-terminal sequences, wrapping at the row's end as a
// terminal does.
constexpr DWORD sequences_mode =
    ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
// Where the console keeps the sequences as characters: the width its buffer is given, so that
// frames follow one another on its first row without ever wrapping (wrapping would put a line
// break into a sequence), and the column past which the row starts again.
constexpr SHORT kept_row_width = 32000, kept_row_restart = kept_row_width / 2;
// The alternate screen, its cursor saved and put back.
constexpr std::string_view alternate_screen_on = "\x1b[?1049h",
                           alternate_screen_off = "\x1b[?1049l";

// What the console does with virtual-terminal sequences, tried on a screen buffer of its own
// that is never shown: takes them (its cursor does not move for a colour change), keeps them as
// characters and hands them on (its cursor moves a cell for each), or refuses them.
enum class Sequences { refused, taken, kept };

Sequences sequences_of_console()
{
    const HANDLE probe =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return Sequences::refused;
    Sequences sequences = Sequences::refused;
    if (SetConsoleMode(probe, sequences_mode)) {
        DWORD written = 0;
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (WriteConsoleW(probe, L"\x1b[0m", 4, &written, nullptr) &&
            GetConsoleScreenBufferInfo(probe, &info))
            sequences = info.dwCursorPosition.X == 0 ? Sequences::taken : Sequences::kept;
    }
    CloseHandle(probe);
    return sequences;
}

// The console as the renderer's output: the PC's exact colours, the PC's underline cursor
// (DECSCUSR), erasing in the current colours, UTF-16 from the renderer's UTF-8.
Output console_output(Sequences sequences)
{
    Output output;
    output.colours = Output::Colours::rgb;
    output.cursor_on = "\x1b[3 q";
    output.cursor_off = "\x1b[0 q";
    output.size_request = false;
    // xterm's mode that sends Alt as an ESC prefix, for a terminal behind wine's console (which
    // hands the sequences on); the Windows consoles have no such mode and pass over it.
    output.alt_as_escape = true;
    output.c0_moves = sequences != Sequences::kept;
    output.screen_name = "console window";
    return output;
}

// The PC's sixteen colours in its own order (blue in bit 0, red in bit 2, bright in bit 3), as
// COLORREFs (0x00BBGGRR).
constexpr COLORREF pc_palette[16] = {
    0x000000, 0xAA0000, 0x00AA00, 0xAAAA00, 0x0000AA, 0xAA00AA, 0x0055AA, 0xAAAAAA,
    0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF,
};

[[noreturn]] void fail(const char* message)
{
    std::fprintf(stderr, "unitmenu: %s\n", message);
    std::exit(1);
}

// What the console was like before the program changed it, put back on every way out.
struct Saved {
    HANDLE input = nullptr, output = nullptr;
    DWORD input_mode = 0, output_mode = 0;
    CONSOLE_CURSOR_INFO cursor{};
    COLORREF colour_table[16]{};
    bool colours_set = false;
    WORD attributes = 0x07;
    COORD size{0, 0}; // the buffer's
};

// The colour table of the buffer set; its size and window are put back where they were, as
// consoles take the window's rectangle for a size and shrink the window (or, in Windows
// Terminal, the buffer) by a cell.
bool set_colour_table(HANDLE output, const COLORREF (&table)[16])
{
    CONSOLE_SCREEN_BUFFER_INFOEX info{};
    info.cbSize = sizeof info;
    if (!GetConsoleScreenBufferInfoEx(output, &info)) return false;
    const COORD size = info.dwSize;
    const SMALL_RECT window = info.srWindow;
    std::copy(std::begin(table), std::end(table), std::begin(info.ColorTable));
    if (!SetConsoleScreenBufferInfoEx(output, &info)) return false;
    CONSOLE_SCREEN_BUFFER_INFO now{};
    if (!GetConsoleScreenBufferInfo(output, &now)) return true;
    if (now.dwSize.X != size.X || now.dwSize.Y != size.Y) SetConsoleScreenBufferSize(output, size);
    if (now.srWindow.Right != window.Right || now.srWindow.Bottom != window.Bottom ||
        now.srWindow.Left != window.Left || now.srWindow.Top != window.Top)
        SetConsoleWindowInfo(output, TRUE, &window);
    return true;
}

class WindowsConsole final : public Device {
  public:
    WindowsConsole(HANDLE input, HANDLE output);
    // Any std::exit, the program's own way out aside, still leaves the console as it was.
    ~WindowsConsole() override { leave(); }
    void screen_changed() override;
    int next_key() override;
    void sound(int hertz) override
    {
        flush();
        speaker().sound(hertz);
    }
    void nosound() override
    {
        flush();
        speaker().nosound();
    }
    void delay(int milliseconds) override;
    [[noreturn]] void exit(int status) override;

    // The ways out that come from elsewhere: a control event or a crash, on any thread.
    void leave();

  private:
    void read_size();
    // The page's row at the window's top; 0 while the window cannot show the page.
    int first_row() { return first_row_shown(screen(), width_, height_); }
    bool too_small() { return first_row() == 0; }
    void wait(std::optional<Clock::time_point> deadline);
    void read_input();
    void flush();
    void paint_notice();
    void write_cells(const windows::Rectangle& area, const std::vector<ConsoleCell>& cells);
    void write_frame(const windows::Frame& frame);
    // The sequences' way: the frame, and the way out.
    void flush_sequences();
    void leave_sequences();
    void start_sequences(std::string& out);
    void keep_on_row();
    void write_sequences(const std::string& utf8);
    void place_cursor(int column, int row);
    windows::Speaker& speaker();

    Saved saved_;
    Sequences sequences_ = Sequences::refused;
    std::optional<Renderer> renderer_; // where the console takes the sequences
    bool sequences_started_ = false;   // the alternate screen is on
    COORD kept_row_{0, 0}; // where the console keeps the sequences: where they go, its cursor's
                           // place as the program found it
    HANDLE timer_ = nullptr;
    CRITICAL_SECTION lock_; // the console's output and its restoring, on whatever thread
    std::deque<std::uint8_t> keys_;
    std::unique_ptr<windows::Speaker> speaker_;
    std::optional<Screen> shown_; // what the window shows of the page; nothing when not known
    bool page_drawn_ = false;
    bool frame_due_ = false;
    bool notice_shown_ = false;
    bool left_ = false;
    COORD origin_{0, 0}; // the window's top-left cell in the buffer
    int shown_from_ = 1; // the page's row that shown_ has at the window's top
    int width_ = columns, height_ = rows;
};

WindowsConsole* the_console = nullptr;

BOOL WINAPI on_control_event(DWORD)
{
    // Ctrl+C, Ctrl+Break, the window closed, log-off, shut-down: the console put back, then
    // the end a Windows user expects of a program stopped with Ctrl+C.
    if (the_console) the_console->leave();
    ExitProcess(control_c_exit);
}

LONG WINAPI on_crash(EXCEPTION_POINTERS*)
{
    if (the_console) the_console->leave();
    return EXCEPTION_CONTINUE_SEARCH;
}

WindowsConsole::WindowsConsole(HANDLE input, HANDLE output)
{
    InitializeCriticalSection(&lock_);
    saved_.input = input;
    saved_.output = output;
    GetConsoleMode(input, &saved_.input_mode);
    GetConsoleMode(output, &saved_.output_mode);
    GetConsoleCursorInfo(output, &saved_.cursor);
    CONSOLE_SCREEN_BUFFER_INFOEX info{};
    info.cbSize = sizeof info;
    if (GetConsoleScreenBufferInfoEx(output, &info)) {
        std::copy(std::begin(info.ColorTable), std::end(info.ColorTable),
                  std::begin(saved_.colour_table));
        saved_.attributes = info.wAttributes;
        saved_.size = info.dwSize;
    }
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, create_waitable_timer_high_resolution,
                                    TIMER_ALL_ACCESS);
    if (timer_ == nullptr) timer_ = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    if (timer_ == nullptr) fail("cannot create a timer");

    the_console = this;
    SetConsoleCtrlHandler(on_control_event, TRUE);
    SetUnhandledExceptionFilter(on_crash);
    // Key events one by one, Ctrl+C as a control event, window size changes as events, and
    // quick-edit off (the extended flags without it): a click would start a selection and
    // hold the program's output until a key.
    SetConsoleMode(input, ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
    sequences_ = sequences_of_console();
    if (sequences_ != Sequences::refused && SetConsoleMode(output, sequences_mode))
        renderer_.emplace(console_output(sequences_));
    else
        saved_.colours_set = set_colour_table(output, pc_palette);
    read_size();
}

void WindowsConsole::read_size()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(saved_.output, &info)) return;
    const COORD origin{info.srWindow.Left, info.srWindow.Top};
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    const int height = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (width == width_ && height == height_ && origin.X == origin_.X && origin.Y == origin_.Y)
        return;
    origin_ = origin;
    width_ = width;
    height_ = height;
    // What the window shows is no longer known: the next frame paints it all.
    shown_.reset();
    notice_shown_ = false;
    if (page_drawn_) frame_due_ = true;
}

void WindowsConsole::screen_changed()
{
    // The user's console keeps its content until the program first draws a page.
    if (!page_drawn_ && screen() == Screen{}) return;
    page_drawn_ = true;
    frame_due_ = true;
}

// Brings the window to the model: the cells that changed in one write, then the cursor.
void WindowsConsole::flush()
{
    EnterCriticalSection(&lock_);
    if (renderer_) {
        flush_sequences();
        LeaveCriticalSection(&lock_);
        return;
    }
    const int first = first_row();
    if (!left_ && page_drawn_) {
        if (first == 0) {
            if (!notice_shown_) paint_notice();
        } else if (frame_due_ || notice_shown_) {
            if (first != shown_from_) shown_.reset();
            if (auto frame = windows::changed_frame(shown_ ? &*shown_ : nullptr, screen(), first))
                write_frame(*frame);
            shown_ = screen();
            shown_from_ = first;
            notice_shown_ = false;
            place_cursor(screen().column(), screen().row() - first + 1);
        }
        frame_due_ = false;
    }
    LeaveCriticalSection(&lock_);
}

void WindowsConsole::write_cells(const windows::Rectangle& area,
                                 const std::vector<ConsoleCell>& cells)
{
    SMALL_RECT target{
        static_cast<SHORT>(origin_.X + area.left), static_cast<SHORT>(origin_.Y + area.top),
        static_cast<SHORT>(origin_.X + area.right), static_cast<SHORT>(origin_.Y + area.bottom)};
    WriteConsoleOutputW(saved_.output, reinterpret_cast<const CHAR_INFO*>(cells.data()),
                        COORD{static_cast<SHORT>(area.width()), static_cast<SHORT>(area.height())},
                        COORD{0, 0}, &target);
}

// A frame in one write; over what the window showed before (the user's earlier output, or
// another size), the rest of the window blank in the user's colours with it, as the whole
// window is the program's.
void WindowsConsole::write_frame(const windows::Frame& frame)
{
    // Unknown content: the frame is the whole page, which may be smaller than the window.
    if (shown_ || (width_ <= frame.area.width() && height_ <= frame.area.height())) {
        write_cells(frame.area, frame.cells);
        return;
    }
    const int width = std::max(width_, columns), height = std::max(height_, frame.area.height());
    std::vector<ConsoleCell> cells(static_cast<std::size_t>(width * height),
                                   ConsoleCell{u' ', saved_.attributes});
    for (int row = 0; row < frame.area.height(); ++row)
        std::copy_n(frame.cells.begin() + row * columns, columns,
                    cells.begin() + row * static_cast<std::ptrdiff_t>(width));
    write_cells({0, 0, width - 1, height - 1}, cells);
}

// The page by the renderer: what changed since the last frame, in one write.
void WindowsConsole::flush_sequences()
{
    if (left_ || !page_drawn_) return;
    std::string out;
    if (!sequences_started_) start_sequences(out);
    renderer_->resize(width_, height_);
    if (sequences_ == Sequences::kept) keep_on_row();
    renderer_->render(screen(), out);
    write_sequences(out);
    frame_due_ = false;
}

// The alternate screen, so that the user's earlier output comes back at the end, and the
// renderer's first bytes. Where the console keeps the sequences as characters, its buffer as
// wide as no frame fills, and the text written in an attribute that its own drawing for the
// terminal leaves alone but never takes for blank (which it would erase to the row's end).
void WindowsConsole::start_sequences(std::string& out)
{
    sequences_started_ = true;
    out += alternate_screen_on;
    renderer_->start(out);
    if (sequences_ == Sequences::kept) {
        SetConsoleScreenBufferSize(saved_.output,
                                   COORD{kept_row_width, std::max<SHORT>(saved_.size.Y, 1)});
        SetConsoleTextAttribute(saved_.output, saved_.attributes | COMMON_LVB_UNDERSCORE);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (GetConsoleScreenBufferInfo(saved_.output, &info)) kept_row_ = info.dwCursorPosition;
    }
}

// Where the console keeps the sequences as characters: its cursor back at its row's start
// before the row fills; the console then moves the terminal's cursor too, so the renderer's
// next move is a place in full.
void WindowsConsole::keep_on_row()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(saved_.output, &info)) return;
    if (info.dwCursorPosition.X < kept_row_restart && info.dwCursorPosition.Y == kept_row_.Y)
        return;
    SetConsoleCursorPosition(saved_.output, COORD{0, kept_row_.Y});
    renderer_->forget_cursor();
}

void WindowsConsole::write_sequences(const std::string& utf8)
{
    if (utf8.empty()) return;
    std::wstring text(utf8.size(), L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                           text.data(), static_cast<int>(text.size()));
    DWORD written = 0;
    WriteConsoleW(saved_.output, text.data(), static_cast<DWORD>(std::max(length, 0)), &written,
                  nullptr);
}

// The way out by the sequences: the alternate screen off, the user's earlier output back, and
// below it, on a window of its own, the last page as the renderer leaves it on a terminal
// (the cursor below its text, colours and cursor shape back). Where the window cannot show the
// page, only the modes go back.
void WindowsConsole::leave_sequences()
{
    if (!sequences_started_) return;
    std::string out(alternate_screen_off);
    if (sequences_ == Sequences::kept) keep_on_row();
    const int first = first_row();
    // Where the cursor ends (from 0): below the page's text, or on the line after the user's.
    SHORT end_row = static_cast<SHORT>(std::min<int>(kept_row_.Y + 1, height_ - 1));
    if (first != 0) {
        int last = first - 1;
        for (int row = first; row <= rows; ++row)
            for (int column = 1; column <= columns; ++column)
                if (screen().at(column, row).ch != ' ') last = row;
        end_row = static_cast<SHORT>(std::min(last - first + 1, height_ - 1));
    }
    if (first != 0) {
        // The earlier output scrolled up past the window's top, line by line from its bottom.
        out += "\x1b[" + std::to_string(height_) + ";1H";
        for (int line = 0; line < height_; ++line)
            out += "\033D";
        Renderer last(console_output(sequences_));
        last.resize(width_, height_);
        last.render(screen(), out);
        last.finish(screen(), out);
    } else {
        renderer_->finish(screen(), out);
    }
    write_sequences(out);
    if (sequences_ == Sequences::kept) {
        // The console's own cursor, which it keeps in step with the terminal's by moves of its
        // own, put where the terminal's is: first on another row, so that the console moves
        // the terminal's cursor there in full, not by a count from where it thinks it is.
        SetConsoleTextAttribute(saved_.output, saved_.attributes);
        SetConsoleScreenBufferSize(saved_.output, saved_.size);
        SetConsoleCursorPosition(saved_.output, COORD{0, static_cast<SHORT>(end_row == 0)});
        SetConsoleCursorPosition(saved_.output, COORD{0, end_row});
    }
}

void WindowsConsole::place_cursor(int column, int row)
{
    SetConsoleCursorPosition(saved_.output, COORD{static_cast<SHORT>(origin_.X + column - 1),
                                                  static_cast<SHORT>(origin_.Y + row - 1)});
    const CONSOLE_CURSOR_INFO underline{pc_cursor_percent, TRUE};
    SetConsoleCursorInfo(saved_.output, &underline);
}

// The whole window in the user's colours, the notice at its top.
void WindowsConsole::paint_notice()
{
    const int width = std::max(width_, 1), height = std::max(height_, 1);
    std::vector<ConsoleCell> cells(static_cast<std::size_t>(width * height),
                                   ConsoleCell{u' ', saved_.attributes});
    const auto lines = windows::size_notice(width, height);
    for (std::size_t row = 0; row < lines.size(); ++row)
        for (std::size_t column = 0; column < lines[row].size(); ++column)
            cells[row * static_cast<std::size_t>(width) + column].glyph =
                static_cast<char16_t>(lines[row][column]);
    write_cells({0, 0, width - 1, height - 1}, cells);
    SetConsoleCursorPosition(saved_.output, origin_);
    shown_.reset();
    notice_shown_ = true;
}

windows::Speaker& WindowsConsole::speaker()
{
    if (!speaker_) speaker_ = windows::open_speaker();
    return *speaker_;
}

// Keys typed ahead are taken without a frame between them; the window is brought up to date
// once they are worked through, or when the program waits. While the page cannot be seen,
// keys are held.
int WindowsConsole::next_key()
{
    while (keys_.empty() || too_small())
        wait(std::nullopt);
    const std::uint8_t key = keys_.front();
    keys_.pop_front();
    if (keys_.empty()) flush();
    return key;
}

void WindowsConsole::delay(int milliseconds)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    while (Clock::now() < deadline)
        wait(deadline);
}

// Whether the console was made for the program alone and goes when it ends: no other process
// is in it (a shell that started the program would be), as when Explorer started it. (Wine
// makes a console for each program it starts from a terminal: there it is alone too.)
bool alone_in_console()
{
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}

// In a window that closes as the program ends, the last page waits for a key, as the title
// says: the page itself stays as the program left it.
void wait_for_key_to_close(HANDLE input)
{
    wchar_t title[512];
    const DWORD title_length = GetConsoleTitleW(title, std::size(title));
    // The keys typed before are not the answer: dropped before the title asks.
    FlushConsoleInputBuffer(input);
    SetConsoleTitleW(L"unitmenu has ended: press a key to close this window");
    for (;;) {
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputW(input, &record, 1, &got) || got == 0) break;
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        // A key let go, or a modifier alone, is not the press the title asks for.
        if (record.EventType == KEY_EVENT && key.bKeyDown &&
            !windows::key_codes({true, 1, key.wVirtualKeyCode, key.wVirtualScanCode,
                                 static_cast<char16_t>(key.uChar.UnicodeChar),
                                 key.dwControlKeyState})
                 .empty())
            break;
    }
    // Where the window stays (a terminal's, under wine), its title as it was, where known.
    if (title_length > 0) SetConsoleTitleW(title);
}

void WindowsConsole::exit(int status)
{
    leave();
    if (alone_in_console()) wait_for_key_to_close(saved_.input);
    std::exit(status);
}

// Waits for input or the deadline, whichever comes first, and takes what came. The console is
// not read while the queue of keys is full.
void WindowsConsole::wait(std::optional<Clock::time_point> deadline)
{
    flush();
    // Made at the first wait, once the first page is out, so that nothing of the sound delays it.
    if (page_drawn_) speaker();
    HANDLE handles[2];
    DWORD count = 0;
    if (keys_.size() < most_keys_queued) handles[count++] = saved_.input;
    if (deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::nanoseconds>(*deadline - Clock::now());
        // In units of 100 ns, negative for a time from now.
        LARGE_INTEGER due;
        due.QuadPart = -std::max<LONGLONG>(left.count() / 100, 1);
        SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE);
        handles[count++] = timer_;
    }
    if (count == 0) {
        Sleep(size_look_ms);
    } else {
        WaitForMultipleObjects(count, handles, FALSE, size_look_ms);
    }
    if (deadline) CancelWaitableTimer(timer_);
    read_input();
    read_size();
}

// The records waiting, as many as the queue has room for: key events to codes, a new buffer
// size to a repaint.
void WindowsConsole::read_input()
{
    INPUT_RECORD records[records_per_read];
    for (;;) {
        DWORD waiting = 0;
        if (keys_.size() >= most_keys_queued ||
            !GetNumberOfConsoleInputEvents(saved_.input, &waiting) || waiting == 0)
            return;
        DWORD got = 0;
        if (!ReadConsoleInputW(saved_.input, records, std::min(waiting, records_per_read), &got))
            return;
        for (DWORD i = 0; i < got; ++i) {
            if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) read_size();
            if (records[i].EventType != KEY_EVENT) continue;
            const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
            const auto codes = windows::key_codes(
                {key.bKeyDown != FALSE, key.wRepeatCount, key.wVirtualKeyCode, key.wVirtualScanCode,
                 static_cast<char16_t>(key.uChar.UnicodeChar), key.dwControlKeyState});
            keys_.insert(keys_.end(), codes.begin(), codes.end());
        }
    }
}

// The last frame, the cursor on the line below the page's text, the console's modes, cursor
// and colour table as they were. Once, whichever way out comes first.
void WindowsConsole::leave()
{
    EnterCriticalSection(&lock_);
    if (!left_ && renderer_) {
        flush();
        left_ = true;
        leave_sequences();
        // The cursor's size as the user had it, which DECSCUSR's default shape need not be.
        SetConsoleCursorInfo(saved_.output, &saved_.cursor);
        SetConsoleMode(saved_.input, saved_.input_mode);
        SetConsoleMode(saved_.output, saved_.output_mode);
    }
    if (!left_) {
        flush();
        left_ = true;
        const int first = first_row();
        if (page_drawn_) {
            // Below the page's text, or below the notice while the window cannot show the page.
            int below = static_cast<int>(windows::size_notice(width_, height_).size());
            if (first != 0) {
                int last = first - 1;
                for (int row = first; row <= rows; ++row)
                    for (int column = 1; column <= columns; ++column)
                        if (screen().at(column, row).ch != ' ') last = row;
                below = last - first + 1;
            }
            below = std::min(below, height_ - 1);
            SetConsoleCursorPosition(saved_.output,
                                     COORD{origin_.X, static_cast<SHORT>(origin_.Y + below)});
        }
        SetConsoleCursorInfo(saved_.output, &saved_.cursor);
        SetConsoleMode(saved_.input, saved_.input_mode);
        SetConsoleMode(saved_.output, saved_.output_mode);
        if (saved_.colours_set) set_colour_table(saved_.output, saved_.colour_table);
    }
    LeaveCriticalSection(&lock_);
    if (speaker_) speaker_->stop();
}

bool is_console(HANDLE handle)
{
    DWORD mode;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

} // namespace

Device& platform_device()
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!is_console(input) || !is_console(output))
        fail("standard input and output must be a console");
    static WindowsConsole console(input, output);
    return console;
}

} // namespace console
