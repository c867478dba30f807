#include "check/check.h"

#include "check/analysis.h"
#include "check/fix_header.h"
#include "stage/stage_file.h"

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
    "                them, leaving every other byte as it was\n"
    "  --help        print this and exit\n"
    "  --version     print the version and exit\n"
    "\n"
    "Exit status: 0 when every file is clean, 1 when a file is refused or its\n"
    "header could not be rewritten, 2 for warnings only or a usage error.\n";

// A file the game refuses counts for more than warnings.
int worse(int a, int b) {
    if (a == REFUSED || b == REFUSED) {
        return REFUSED;
    }
    return a == WARNINGS || b == WARNINGS ? WARNINGS : CLEAN;
}

std::string counts(std::size_t rows, std::size_t cols) {
    return std::to_string(rows) + (rows == 1 ? " row and " : " rows and ") + std::to_string(cols) +
           (cols == 1 ? " column" : " columns");
}

struct glyph {
    char ch;
    // The colour's SGR parameters, or nullptr for none.
    const char* sgr;
};

glyph glyphOf(const analysis& a, std::size_t cell) {
    const std::uint8_t part = a.part[cell];
    if (part > 1) {
        return {part <= 9 ? static_cast<char>('0' + part) : '+', "1;31"};
    }
    switch (a.cells[cell]) {
    case cellKind::wall:
        return {'#', nullptr};
    case cellKind::filled:
        return {'~', "2"};
    case cellKind::odd:
        return {'?', "1;35"};
    case cellKind::blind:
        return {'*', "33"};
    case cellKind::free:
        break;
    }
    return {' ', nullptr};
}

void printMap(std::ostream& out, const std::string& path, const analysis& a, bool colour) {
    out << "map of " << path
        << ": # wall, space free, 2-9 cut off from the largest part (+ past 9), * blind alley, "
           "? odd byte, ~ wall the game fills in\n";
    std::string line;
    for (std::size_t y = 0; y < a.rows; ++y) {
        line.clear();
        const char* shown = nullptr;
        for (std::size_t x = 0; x < a.cols; ++x) {
            const glyph g = glyphOf(a, y * a.cols + x);
            if (colour && g.sgr != shown) {
                line += g.sgr != nullptr ? std::string("\x1b[") + g.sgr + "m" : "\x1b[0m";
                shown = g.sgr;
            }
            line += g.ch;
        }
        if (shown != nullptr) {
            line += "\x1b[0m";
        }
        out << line << '\n';
    }
}

// The status of one file; with `quietIfMissing`, -1 and nothing said for a missing one.
int checkPath(const std::string& path, const options& opts, std::ostream& out,
              bool quietIfMissing) {
    stage::source src;
    const stage::result file = stage::read(path.c_str(), &src);
    switch (file.what) {
    case stage::outcome::missing:
        if (quietIfMissing) {
            return -1;
        }
        out << path << ": no such file (to the game, the end of the stages)\n";
        break;
    case stage::outcome::unreadable:
        out << path << ": " << stage::TROUBLE_READING << '\n';
        break;
    case stage::outcome::refused:
        out << path << ": " << file.fault << '\n';
        break;
    case stage::outcome::loaded: {
        const analysis a = analyse(src, file.grid);
        bool notRewritten = false;
        if (opts.fixHeader && (!src.following.whole || a.lines != a.rows || a.longest != a.cols)) {
            const std::string why = src.following.whole
                                        ? rewriteHeader(path, src, a.lines, a.longest)
                                        : "its lines go on past the " +
                                              std::to_string(stage::FILE_LIMIT) +
                                              " bytes a stage file's counts and rows may take";
            if (why.empty()) {
                out << path << ": header set to " << counts(a.lines, a.longest) << '\n';
                options again = opts;
                again.fixHeader = false;
                return checkPath(path, again, out, false);
            }
            out << path << ": header not rewritten: " << why << '\n';
            notRewritten = true;
        }
        const positions at(src);
        for (const diagnostic& d : a.diagnostics) {
            out << path << ':' << at.line(d.at) << ':' << at.column(d.at) << ": "
                << (d.kind == severity::warning ? "warning" : "note") << ": " << d.text << '\n';
        }
        if (opts.map) {
            printMap(out, path, a, opts.colour);
        }
        return worse(a.warnings > 0 ? WARNINGS : CLEAN, notRewritten ? REFUSED : CLEAN);
    }
    }
    if (opts.fixHeader) {
        out << path << ": note: header left as it is\n";
    }
    return REFUSED;
}

} // namespace

int checkFile(const std::string& path, const options& opts, std::ostream& out) {
    return checkPath(path, opts, out, false);
}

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
            opts.fixHeader = true;
        } else if (arg == "--help") {
            out << HELP;
            return CLEAN;
        } else if (arg == "--version") {
            out << "quorvex-check " << VERSION << '\n';
            return CLEAN;
        } else {
            err << "quorvex-check: unknown option " << arg << '\n' << USAGE;
            return WARNINGS;
        }
    }
    int status = CLEAN;
    if (!files.empty()) {
        for (const std::string& path : files) {
            status = worse(status, checkFile(path, opts, out));
        }
        return status;
    }
    // The game's own order, up to the first stage it would not find.
    for (std::uint16_t n = 1; stage::nameChar(n) != '\0'; ++n) {
        const int one =
            checkPath(std::string("stage_") + stage::nameChar(n) + ".txt", opts, out, true);
        if (one < 0) {
            if (n == 1) {
                err << "quorvex-check: no stage_1.txt here, and no FILE given\n" << USAGE;
                return WARNINGS;
            }
            break;
        }
        status = worse(status, one);
    }
    return status;
}

} // namespace check
