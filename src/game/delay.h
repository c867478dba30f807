// The game's two blocking waits, used only by the end screen.
#pragma once

#include <cstdint>

namespace timed {

// Waits up to dur seconds; returns early with the key that was waiting (consumed), else 0.
char sleep(std::uint16_t dur);
// Waits ms milliseconds whatever the keyboard does.
void delay(std::uint16_t ms);

} // namespace timed
