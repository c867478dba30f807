// A recording of what a terminal was sent, played back on the emulator: row
// ROW is printed, trailing blanks cut, every time a byte changes it. A test
// reads from it every text the row showed, however briefly, where a look at
// the live screen might come too late.
//
//   quorvex_replay COLS ROWS ROW < recording
#include "support/terminal_emulator.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    const int cols = argc == 4 ? std::atoi(argv[1]) : 0;
    const int rows = argc == 4 ? std::atoi(argv[2]) : 0;
    const int row = argc == 4 ? std::atoi(argv[3]) : 0;
    if (cols < 1 || rows < 1 || row < 1 || row > rows) {
        std::fprintf(stderr, "usage: %s COLS ROWS ROW < recording\n", argv[0]);
        return 2;
    }
    support::terminalEmulator term(cols, rows, true);
    std::string shown = term.row(row);
    for (int c; (c = std::getchar()) != EOF;) {
        const char byte = static_cast<char>(c);
        term.feed(std::string_view(&byte, 1));
        std::string now = term.row(row);
        if (now != shown) {
            shown = now;
            now.erase(now.find_last_not_of(' ') + 1);
            std::puts(now.c_str());
        }
    }
    return 0;
}
