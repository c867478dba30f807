#include "game/commands.h"

#include "console/console.h"

const commandKey* commandFor(int code) {
    const int key = console::tolower(code);
    for (const commandKey& entry : COMMANDS) {
        if (entry.code == key) {
            return &entry;
        }
    }
    return nullptr;
}
