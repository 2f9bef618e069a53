// The screen model against any run of its operations: formatted output of any text ("\n", tabs,
// control codes, any byte), echo of any key, gotoxy to any position, any attribute, clearing.
// After every operation the screen must equal a plain model of the output rules:
// - the cursor stays on the screen;
// - output takes the attribute its cell already holds, the echo takes the attribute in force,
//   textattr changes no cell, and a row scrolled in is blank in the attribute in force;
// - no other cell changes.
// A cell written outside the 80x25 array is caught by the bounds checks this build turns on.
#include "console/screen.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using console::Cell;
using console::columns;
using console::rows;
using console::Screen;

// The checking code is left out of libFuzzer's coverage: its comparisons would only slow the
// search and tell nothing about the screen.
#define UNCOVERED __attribute__((no_sanitize("coverage")))

// The output rules, written out one case at a time.
struct Model {
    Cell cells[rows][columns];
    int column = 1;
    int row = 1;
    std::uint8_t attribute = 0x07;

    UNCOVERED Cell& at(int c, int r) { return cells[r - 1][c - 1]; }

    UNCOVERED void scroll()
    {
        for (int r = 1; r < rows; ++r) {
            for (int c = 1; c <= columns; ++c)
                at(c, r) = at(c, r + 1);
        }
        for (int c = 1; c <= columns; ++c)
            at(c, rows) = Cell{' ', attribute};
    }
    void down()
    {
        if (row == rows) {
            scroll();
        } else {
            ++row;
        }
    }
    void next_row()
    {
        column = 1;
        down();
    }
    // Writing column 80 moves to the next row at once.
    void put(std::uint8_t ch, std::uint8_t attr)
    {
        at(column, row) = Cell{ch, attr};
        if (column == columns) {
            next_row();
        } else {
            ++column;
        }
    }
    void back()
    {
        if (column > 1) --column;
    }
    // Tab stops at 9, 17, ..., 73; past the last one the tab goes to the next row.
    void tab()
    {
        int stop = column + 1;
        while ((stop - 1) % 8 != 0)
            ++stop;
        if (stop > columns) {
            next_row();
        } else {
            column = stop;
        }
    }

    void write(std::uint8_t ch)
    {
        if (ch == '\n') {
            next_row();
        } else if (ch == '\r') {
            column = 1;
        } else if (ch == '\b') {
            back();
        } else if (ch == '\a') {
        } else if (ch == '\t') {
            tab();
        } else {
            put(ch, at(column, row).attr);
        }
    }
    void echo(std::uint8_t ch)
    {
        if (ch == '\r') {
            column = 1;
        } else if (ch == '\b') {
            back();
        } else if (ch == '\n') {
            down();
        } else if (ch == '\a') {
        } else {
            put(ch, attribute);
        }
    }
    void gotoxy(int c, int r)
    {
        if (c < 1 || c > columns || r < 1 || r > rows) return;
        column = c;
        row = r;
    }
    void clrscr()
    {
        for (auto& line : cells) {
            for (auto& cell : line)
                cell = Cell{' ', attribute};
        }
        column = 1;
        row = 1;
    }
};

void check(bool holds, const char* property, const char* operation)
{
    if (holds) return;
    std::fprintf(stderr, "broken after %s: %s\n", operation, property);
    std::abort();
}

void check_cursor(const Screen& screen, const Model& model, const char* operation)
{
    check(screen.column() >= 1 && screen.column() <= columns && screen.row() >= 1 &&
              screen.row() <= rows,
          "the cursor left the screen", operation);
    check(screen.column() == model.column && screen.row() == model.row, "the cursor is elsewhere",
          operation);
    check(screen.attribute() == model.attribute, "another attribute in force", operation);
}

// Every cell. After the operations that write; the others are caught at the next of these, or
// at the end. The screen's cells lie row by row in one array, as the model's do, so one memcmp
// compares them all; a difference is then looked for cell by cell to name it.
UNCOVERED void check_cells(const Screen& screen, Model& model, const char* operation)
{
    check_cursor(screen, model, operation);
    if (std::memcmp(&screen.at(1, 1), &model.cells[0][0], sizeof model.cells) == 0) return;
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= columns; ++c) {
            check(screen.at(c, r).attr == model.at(c, r).attr, "a cell has another attribute",
                  operation);
            check(screen.at(c, r).ch == model.at(c, r).ch, "a cell has another character",
                  operation);
        }
    }
}

// Mostly near the screen, sometimes anywhere an int reaches.
int position(FuzzedDataProvider& in)
{
    return in.ConsumeBool() ? in.ConsumeIntegral<int>() : in.ConsumeIntegral<std::int8_t>();
}

// A row's characters as text() gives them, from the model.
std::string model_text(Model& model, int r, int c, int length)
{
    std::string out;
    if (r < 1 || r > rows || c < 1 || c > columns) return out;
    for (int i = 0; i < length && c + i <= columns; ++i)
        out += static_cast<char>(model.at(c + i, r).ch);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    // On the heap, so that a write outside the object lands in a guarded zone.
    auto screen = std::make_unique<Screen>();
    auto model = std::make_unique<Model>();
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange<int>(0, 9)) {
        case 0:
        case 1:
        case 2:
        case 3: {
            const std::string text =
                in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, 300));
            screen->write(text);
            for (unsigned char ch : text)
                model->write(ch);
            check_cells(*screen, *model, "write");
            break;
        }
        case 4:
        case 5: {
            const auto key = in.ConsumeIntegral<std::uint8_t>();
            screen->echo(key);
            model->echo(key);
            check_cells(*screen, *model, "echo");
            break;
        }
        case 6: {
            const int column = position(in);
            const int row = position(in);
            screen->gotoxy(column, row);
            model->gotoxy(column, row);
            check_cursor(*screen, *model, "gotoxy");
            break;
        }
        case 7: {
            const int attribute =
                in.ConsumeBool() ? in.ConsumeIntegral<int>() : in.ConsumeIntegral<std::uint8_t>();
            screen->textattr(attribute);
            model->attribute = static_cast<std::uint8_t>(attribute & 0xFF);
            check_cursor(*screen, *model, "textattr");
            break;
        }
        case 8:
            screen->clrscr();
            model->clrscr();
            check_cells(*screen, *model, "clrscr");
            break;
        case 9: {
            const int row = position(in);
            const int column = position(in);
            const int length = position(in);
            check(screen->text(row, column, length) == model_text(*model, row, column, length),
                  "text() reads other characters", "text");
            break;
        }
        }
    }
    check_cells(*screen, *model, "the last operation");
    return 0;
}
