// What the terminal game shows first for the stage files of the current
// folder at a given calendar time, as the page's tests compare it: the game
// set up on the virtual device, its 25 rows printed with each byte's glyph,
// then "running" or the exit status it ended with.
//
//   quorvex_first_picture SECONDS
#include "console/virtual_device.h"
#include "game/game.h"
#include "parts/glyphs.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvex_first_picture SECONDS\n");
        return 2;
    }
    console::virtualDevice dev;
    dev.calendarTime = static_cast<std::time_t>(std::strtoll(argv[1], nullptr, 10));
    dev.install();
    std::string ending = "running";
    try {
        const gameCls game(gameCls::setUpOnly);
    } catch (const console::exitCalled& e) {
        ending = "exit " + std::to_string(e.status);
    }
    for (int r = 0; r < console::VIEW_ROWS; ++r) {
        std::string row;
        for (int c = 0; c < console::VIEW_COLS; ++c) {
            row += parts::glyphUtf8(console::view().cell(c, r));
        }
        std::printf("%s\n", row.c_str());
    }
    std::printf("%s\n", ending.c_str());
    return 0;
}
