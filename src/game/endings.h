// Every way a game ends, as the game tells its console beside the exit
// status, and the end screen's first line for the two ways that show one.
#pragma once

#include "console/device.h"

inline constexpr char WON_TEXT[] = "Congradulations!";
inline constexpr char LOST_TEXT[] = "Game Over";

inline constexpr console::ending GAME_WON{"won", "You won"};
inline constexpr console::ending GAME_LOST{"lost", "Game over"};
inline constexpr console::ending GAME_QUIT{"quit", "You quit"};
inline constexpr console::ending NO_FIRST_STAGE{"no first stage",
                                                "There is no stage_1.txt to play"};
inline constexpr console::ending STAGE_REFUSED{"refused", "A stage file could not be played"};
inline constexpr console::ending STAGE_UNREADABLE{"unreadable", "A stage file could not be read"};
