#include "game.h"
#include "terminal_device.h"

#include <unistd.h>

int main() {
    console::terminalDevice terminal(STDIN_FILENO, STDOUT_FILENO);
    console::useDevice(&terminal);
    gameCls gameObj;
}
