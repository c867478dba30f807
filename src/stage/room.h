// The crowd the game places on a maze's free cells: a fact of the game's,
// kept here, below it, so that the stage checker judges a maze by the same
// number without reaching up to the game.
#pragma once

namespace stage {

// Aliens on the first stage; each stage after it brings one more. The ship is
// placed on a free cell too.
constexpr int FIRST_ALIENS = 5;

} // namespace stage
