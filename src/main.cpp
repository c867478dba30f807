#include "game.h"

int main() {
    gameCls gameObj;
}
