// quorvex-check: reads stage files with the game's own reader and tells a
// stage author what the game will make of them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace check {

constexpr const char* VERSION = QUORVEX_VERSION;

// Exit statuses: every file clean; a file refused, its header not
// rewritten, or the checker unable to check a file or to write its report;
// warnings only or a usage error.
constexpr int CLEAN = 0;
constexpr int REFUSED = 1;
constexpr int WARNINGS = 2;

// After a failure that is the checker's own, not the file's.
constexpr const char* OWN_SHORTAGE =
    " (a shortage of quorvex-check's own, not a fault of the file)";

struct options {
    bool map = false;
    bool fixHeader = false;
    bool colour = false;
};

// Checks one file and reports on out; returns its status.
int checkFile(const std::string& path, const options& opts, std::ostream& out);

// The whole command line, without the program name. Colour is used only when
// the output is a terminal and NO_COLOR is unset. Each file's report is
// written, and flushed, before the next file is checked; one that cannot be
// written ends the run with a line on err, which tells of a header already
// rewritten.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        bool outIsTerminal, bool noColourSet);

} // namespace check
