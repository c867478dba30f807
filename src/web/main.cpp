// The game in a browser page: the page has put the stage files in the
// current folder before this starts.
#include "game/commands.h"
#include "game/game.h"
#include "web/browser_device.h"
#include "web/stage_notes.h"

int main() {
    web::tellStageFiles();
    web::showStageNotes();
    web::browserDevice browser(commandNameFor);
    console::useDevice(&browser);
    gameCls gameObj;
}
