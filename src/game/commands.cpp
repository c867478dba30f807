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

const char* commandName(command what) {
    switch (what) {
    case command::up:
        return "up";
    case command::down:
        return "down";
    case command::left:
        return "left";
    case command::right:
        return "right";
    case command::fire:
        return "fire";
    case command::quit:
        return "quit";
    }
    return "";
}

const char* commandNameFor(int code) {
    const commandKey* key = commandFor(code);
    return key == nullptr ? nullptr : commandName(key->what);
}
