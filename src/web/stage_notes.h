// The page's stage files: which the game reads and how much of each, for the
// page to read no more of what the player gives it; and what the stage
// checker says about them, for the page to show beside the console.
#pragma once

namespace web {

void tellStageFiles();
void showStageNotes();

} // namespace web
