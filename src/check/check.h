// The stage checker's report: reads stage files with the game's own reader
// and tells a stage author what the game will make of them. quorvex-check
// prints it, and the page shows it beside the console.
#pragma once

#include "check/source.h"
#include "stage/stage_file.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace check {

// Exit statuses: every file clean; a file refused, its header not
// rewritten, or the checker unable to check a file or to write its report;
// warnings only or a usage error.
constexpr int CLEAN = 0;
constexpr int REFUSED = 1;
constexpr int WARNINGS = 2;

// After a failure that is the checker's own, not the file's.
constexpr const char* OWN_SHORTAGE =
    " (a shortage of quorvex-check's own, not a fault of the file)";

struct rewrite {
    // Whether the new file took the old one's place.
    bool done = false;
    // Why not; or, when done, what failed afterwards. Empty when all went well.
    std::string why;
};

// Writes the file at path again with the counts `rows` and `cols` in place of
// its header's; `src` is what the checker read of it.
using headerFix = rewrite (*)(const std::string& path, const source& src, std::size_t rows,
                              std::size_t cols);

struct options {
    bool map = false;
    // How a header that is not the rows' own is set to them; none leaves every
    // file as it is.
    headerFix fixHeader = nullptr;
    bool colour = false;
};

// Checks one file and reports on out; returns its status.
int checkFile(const std::string& path, const options& opts, std::ostream& out);

// Each file's report is written, and flushed, before the next file is
// checked; one that cannot be written ends the run with a line on err, which
// tells of a header already rewritten. Returns the status of them all.
int checkFiles(const std::vector<std::string>& paths, const options& opts, std::ostream& out,
               std::ostream& err);

// The stage files the game reads, in its order: stage_1.txt, stage_2.txt, ...
// through the character codes up to the stage whose character is NUL.
std::vector<std::string> stageNames();

// The same for the stage files of the current folder, in the game's order,
// up to the first that is missing; NO_STAGES, and nothing written, when that
// is stage_1.txt.
constexpr int NO_STAGES = -1;
int checkStages(const options& opts, std::ostream& out, std::ostream& err);

} // namespace check
