#include "web/stage_notes.h"

#include "check/check.h"

#include <sstream>
#include <string>

#include <emscripten.h>

EM_JS(void, pageNotes, (const char* text, int size),
      { Module.page.notes(UTF8ToString(text, size)); });

namespace web {

// The checker's own run over the current folder, as `quorvex-check` there
// would make it, without colour.
void showStageNotes() {
    std::ostringstream out;
    (void)check::run({}, out, out, false, true);
    const std::string text = out.str();
    pageNotes(text.data(), static_cast<int>(text.size()));
}

} // namespace web
