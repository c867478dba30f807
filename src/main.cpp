#include "game.h"
#include "refusals.h"
#include "terminal_device.h"

#include <cstdlib>

#include <unistd.h>

int main() {
    // Before the game reads its first stage.
    if (const auto why = console::terminalTypeFault(std::getenv("TERM"))) {
        console::refuse(*why);
    }
    console::terminalDevice terminal(STDIN_FILENO, STDOUT_FILENO);
    console::useDevice(&terminal);
    gameCls gameObj;
}
