// A stand-in for the game in the end-to-end tests: it draws through the
// console, polls the clock and the keyboard the way the game's loop does, and
// shows on its status row what keys reached it and what the clock says, so a
// test driving a real terminal can see the effect of every key and signal.
#include "console/console.h"
#include "game/delay.h"
#include "term/refusals.h"
#include "term/terminal_device.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace {

constexpr int STATUS_ROW = 12;
constexpr console::ending QUIT{"quit", "The stand-in was quit"};
constexpr int MAZE_WIDTH = 24;

void boxRow(int left, int fill, int right) {
    console::putchar(left);
    for (int i = 0; i < MAZE_WIDTH; ++i) {
        console::putchar(fill);
    }
    console::putchar(right);
    console::putchar('\n');
}

void drawPicture() {
    console::clrscr();
    console::puts("QUORVEX terminal check");
    // A box in the PC's double-line drawing bytes, with ASCII inside it.
    boxRow(0xC9, 0xCD, 0xBB);
    console::printf("\xBA  S    #####     A      \xBA\n");
    console::printf("\xBA  ###     A    ###     .\xBA\n");
    console::printf("\xBA       ########    A    \xBA\n");
    boxRow(0xC8, 0xCD, 0xBC);
    // Bytes a stage file might hold that a terminal would take as commands:
    // retitle the window, clear the screen, the 8-bit CSI.
    console::gotoxy(1, 8);
    console::printf("hostile: \x1b]2;x\a \x1b[2J ");
    console::putchar(0x9B);
    console::printf("2J end");
    console::gotoxy(1, 9);
    console::printf("glyphs: \x01\x1b\x7f\xdb\xe1");
    console::gotoxy(1, 11);
    console::printf("Escape quits.");
}

} // namespace

int main() {
    if (const auto why = term::terminalTypeFault(std::getenv("TERM"))) {
        term::refuse(*why);
    }
    term::terminalDevice terminal(STDIN_FILENO, STDOUT_FILENO);
    console::useDevice(&terminal);
    drawPicture();
    int keys = 0;
    int last = -1;
    std::int32_t furthest = 0;
    std::int32_t shownTenths = -1;
    bool changed = true;
    for (;;) {
        // Shows the furthest the clock got: a clock that ran on while it should
        // have stood still shows even if it was put back later.
        furthest = std::max(furthest, console::clock());
        const std::int32_t tenths = furthest / 100;
        if (tenths != shownTenths || changed) {
            shownTenths = tenths;
            changed = false;
            console::gotoxy(1, STATUS_ROW);
            console::printf("keys %d last %d clock %d.%d   ", keys, last, tenths / 10, tenths % 10);
        }
        if (console::kbhit()) {
            const int code = console::getch();
            if (code == 27) {
                console::exit(0, QUIT);
            }
            // For the tests of a program that dies of an exception.
            if (code == '!') {
                throw std::runtime_error("the key that throws");
            }
            // The end screen's pause, a minute long: the clock alone ends it, keys wait.
            if (code == 'p') {
                console::gotoxy(1, STATUS_ROW + 1);
                console::printf("pausing");
                timed::delay(60'000);
            }
            ++keys;
            last = code;
            changed = true;
        }
    }
}
