#include "game.h"
#include "terminal_device.h"

#include <unistd.h>

int main() {
    console::terminalDevice terminal(STDIN_FILENO, STDOUT_FILENO);
    // Before the game reads its first stage.
    terminal.refuseDumbTerminal();
    console::useDevice(&terminal);
    gameCls gameObj;
}
