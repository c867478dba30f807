#include "check/command_line.h"

#include "check/analysis.h"
#include "check/check.h"
#include "check/fix_header.h"

namespace check {
namespace {

const char* const USAGE = "usage: quorvex-check [--map] [--fix-header] [FILE...]\n";

const char* const HELP =
    "usage: quorvex-check [--map] [--fix-header] [FILE...]\n"
    "\n"
    "Reads QUORVEX stage files as the game does and tells what it makes of them:\n"
    "what the game refuses, with its message, and for a file it plays, warnings\n"
    "as file:line:column. Without FILE: stage_1.txt, stage_2.txt, ... of this\n"
    "folder, in the game's order, up to the first that is missing.\n"
    "\n"
    "  --map         print each maze with its cut-off parts, blind alleys and odd\n"
    "                bytes marked\n"
    "  --fix-header  set each header to the rows that follow it and the longest of\n"
    "                them, leaving every other byte as it was, when the game would\n"
    "                play the file so; the file keeps its owner, group and mode, and\n"
    "                is left as it is if it changes meanwhile or has hard links\n"
    "  --help        print this and exit\n"
    "  --version     print the version and exit\n"
    "\n"
    "Exit status: 0 when every file is clean; 1 when a file is refused, its header\n"
    "could not be rewritten, or the report could not be written; 2 for warnings\n"
    "only or a usage error.\n";

rewrite fixHeader(const std::string& path, const source& src, std::size_t rows, std::size_t cols) {
    return rewriteHeader(path, src, rows, cols);
}

} // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        bool outIsTerminal, bool noColourSet) {
    options opts;
    opts.colour = outIsTerminal && !noColourSet;
    std::vector<std::string> files;
    bool onlyFiles = false;
    for (const std::string& arg : args) {
        if (onlyFiles || arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg);
        } else if (arg == "--") {
            onlyFiles = true;
        } else if (arg == "--map") {
            opts.map = true;
        } else if (arg == "--fix-header") {
            opts.fixHeader = fixHeader;
        } else if (arg == "--help") {
            out << HELP;
            return CLEAN;
        } else if (arg == "--version") {
            out << "quorvex-check " << VERSION << '\n';
            return CLEAN;
        } else {
            err << "quorvex-check: unknown option " << printable(arg) << '\n' << USAGE;
            return WARNINGS;
        }
    }
    if (!files.empty()) {
        return checkFiles(files, opts, out, err);
    }
    const int status = checkStages(opts, out, err);
    if (status == NO_STAGES) {
        err << "quorvex-check: no stage_1.txt here, and no FILE given\n" << USAGE;
        return WARNINGS;
    }
    return status;
}

} // namespace check
