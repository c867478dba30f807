#include "web/stage_notes.h"

#include "check/check.h"
#include "stage/stage_file.h"

#include <sstream>
#include <string>
#include <vector>

#include <emscripten.h>
#include <sys/stat.h>

// Each name is read as the program's file calls read a path, so that the page
// puts a file where the game will look for it.
// clang-format off
EM_JS(void, pageStages, (const char* const* names, int count, double most), {
    const list = [];
    for (let i = 0; i < count; ++i) {
        list.push(UTF8ToString(HEAPU32[(names >> 2) + i]));
    }
    Module.page.stages(list, most);
});
EM_JS(void, pageNotes, (const char* text, int size),
      { Module.page.notes(UTF8ToString(text, size)); });
// clang-format on

namespace web {

void tellStageFiles() {
    const std::vector<std::string> names = check::stageNames();
    std::vector<const char*> list;
    for (const std::string& name : names) {
        list.push_back(name.c_str());
    }
    // The reader reads no more of a file than this.
    pageStages(list.data(), static_cast<int>(list.size()),
               static_cast<double>(stage::FILE_LIMIT + 1));
}

// The checker's report on the files of the current folder that the game
// reads, in its order, as `quorvex-check` makes it of them named on its
// command line, without colour: a stage_2.txt without a stage_1.txt is
// reported as well, though the game ends before it.
void showStageNotes() {
    std::vector<std::string> present;
    for (const std::string& name : check::stageNames()) {
        struct stat st {};
        if (::stat(name.c_str(), &st) == 0) {
            present.push_back(name);
        }
    }
    std::ostringstream out;
    (void)check::checkFiles(present, check::options{}, out, out);
    const std::string text = out.str();
    pageNotes(text.data(), static_cast<int>(text.size()));
}

} // namespace web
