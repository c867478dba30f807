// What the stage checker says about the stages the page was given, for the
// page to show beside the console.
#pragma once

namespace web {

void showStageNotes();

} // namespace web
