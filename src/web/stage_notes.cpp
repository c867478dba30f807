#include "web/stage_notes.h"

#include "check/check.h"

#include <sstream>
#include <string>

#include <emscripten.h>

EM_JS(void, pageNotes, (const char* text, int size),
      { Module.page.notes(UTF8ToString(text, size)); });

namespace web {

// The checker's report on the stages of the current folder, as
// `quorvex-check` there would make it, without colour. Without a stage_1.txt
// there is nothing to report: the game ends at once, and the page says why.
void showStageNotes() {
    std::ostringstream out;
    (void)check::checkStages(check::options{}, out, out);
    const std::string text = out.str();
    pageNotes(text.data(), static_cast<int>(text.size()));
}

} // namespace web
