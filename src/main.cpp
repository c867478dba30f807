#include "game.h"
#include "terminal.h"

int main() {
    console::useDevice(&console::terminalDevice());
    gameCls gameObj;
}
