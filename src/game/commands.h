// The game's keyboard commands. The command table binds each key code, as it
// is after tolower, to the command it gives; the main loop carries out what
// it finds there, and whatever asks which keys the game reads (a device, the
// README's key list) is told from the same table.
#pragma once

enum class command { up, down, left, right, fire, quit };

constexpr int ESCAPE = 27;

struct commandKey {
    int code;
    command what;
};

// The four digits sit where up, down, left and right are on a numeric keypad.
inline constexpr commandKey COMMANDS[] = {
    {'8', command::up},      {'w', command::up},    //
    {'2', command::down},    {'s', command::down},  //
    {'4', command::left},    {'a', command::left},  //
    {'6', command::right},   {'d', command::right}, //
    {' ', command::fire},                           //
    {ESCAPE, command::quit},
};

// The command table's entry for a code read from the console, letters in
// either case, or null for a code that gives no command.
const commandKey* commandFor(int code);

// The command's name, as the game's keys are written down: "up", "fire", ...
const char* commandName(command what);

// The name of the command a code gives, or null for a code that gives none.
const char* commandNameFor(int code);
