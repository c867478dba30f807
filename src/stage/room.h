// The room the game gives a maze: the console it is drawn on and the crowd it
// places on the free cells. Facts of the console and the game, kept here,
// below both, so that the stage checker judges a maze by the same numbers
// without reaching up to either.
#pragma once

namespace stage {

// The console's view. Writing into the last column moves the cursor to the
// next row at once, so a maze row of VIEW_COLS cells wraps.
constexpr int VIEW_COLS = 80;
constexpr int VIEW_ROWS = 25;

// Aliens on the first stage; each stage after it brings one more. The ship is
// placed on a free cell too.
constexpr int FIRST_ALIENS = 5;

} // namespace stage
