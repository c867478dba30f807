/*
 * Checks TERM first, then installs the terminal as the console's device before constructing the
 * game, which is destroyed before that device.
 */
#include "game/game.h"
#include "term/refusals.h"
#include "term/terminal_device.h"

#include <cstdlib>

#include <unistd.h>

int main() {
    // Before the game reads its first stage.
    if (const auto why = term::terminalTypeFault(std::getenv("TERM"))) {
        term::refuse(*why);
    }
    term::terminalDevice terminal(STDIN_FILENO, STDOUT_FILENO);
    console::useDevice(&terminal);
    gameCls gameObj;
}
