// What the terminal game shows first for the stage files of the current
// folder at a given calendar time, as the page's tests compare it: the game
// itself, on a pseudo-terminal, its calendar fixed by a library preloaded
// into it. The terminal is one row high, which no maze and its status line
// fit, so the game holds its clock behind the small-terminal notice from its
// first picture on and nothing moves; Escape there ends it, and the last
// picture it leaves on the normal screen is its first. Printed as the 25 rows
// that picture fills from the top, each cell's glyph, then "running" when
// Escape ended the game, or the exit status it ended with by itself.
//
//   quorvex_first_picture SECONDS
#include "console/view.h"
#include "support/pty_session.h"
#include "support/terminal_emulator.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvex_first_picture SECONDS\n");
        return 2;
    }
    support::launch how;
    how.argv = {QUORVEX_GAME};
    how.dir = std::filesystem::current_path();
    how.env = {{"LD_PRELOAD", QUORVEX_FIXED_CALENDAR}, {"QUORVEX_CALENDAR", argv[1]}};
    how.cols = console::VIEW_COLS;
    how.rows = 1;
    // A game that ends by itself (a stage refused) may be gone before the
    // Escape comes, and the terminal would echo it into the picture; it gives
    // the terminal back as it found it, so it is found not echoing.
    how.beforeExec = [] {
        termios t{};
        if (tcgetattr(STDIN_FILENO, &t) != 0) {
            std::perror("quorvex_first_picture: tcgetattr");
            std::_Exit(1);
        }
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        if (tcsetattr(STDIN_FILENO, TCSANOW, &t) != 0) {
            std::perror("quorvex_first_picture: tcsetattr");
            std::_Exit(1);
        }
    };
    support::session game(how);
    // Escape is for the game, once it has taken the terminal.
    if (!game.waitUntil([&] { return game.ended() || game.alternateScreen(); })) {
        std::fprintf(stderr, "the game neither started nor ended\n");
        return 1;
    }
    const bool typed = !game.ended();
    if (typed) {
        game.type("\x1b");
    }
    const std::optional<int> status = game.waitExit();
    if (!status) {
        std::fprintf(stderr, "the game did not end\n");
        return 1;
    }
    support::terminalEmulator screen(console::VIEW_COLS, console::VIEW_ROWS, true);
    screen.feed(game.output());
    for (int r = 1; r <= console::VIEW_ROWS; ++r) {
        std::printf("%s\n", screen.row(r).c_str());
    }
    if (typed && support::exitedWith(*status, 0)) {
        std::printf("running\n");
    } else if (WIFEXITED(*status)) {
        std::printf("exit %d\n", WEXITSTATUS(*status));
    } else {
        std::printf("%s\n", support::describe(*status).c_str());
    }
    return 0;
}
