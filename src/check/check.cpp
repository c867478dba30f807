#include "check/check.h"

#include "check/analysis.h"
#include "check/source.h"
#include "stage/stage_file.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <ostream>
#include <utility>

namespace check {
namespace {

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

void printMap(std::string& out, const std::string& name, const analysis& a, bool colour) {
    out += "map of " + name +
           ": # wall, space free, 2-9 cut off from the largest part (+ past 9), * blind alley, "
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
        out += line;
        out += '\n';
    }
}

// What the checker says of one file.
struct report {
    // Its status; -1 for a missing file that is not to be told of.
    int status = CLEAN;
    std::string text;
    // What the header was set to, when it was rewritten.
    std::string fixed;
};

// A line a note or warning, added to the report as it goes: there may be one
// for every row of a file.
void tell(report& r, const std::string& name, const source& src, const analysis& a) {
    const positions at(src);
    for (const diagnostic& d : a.diagnostics) {
        r.text += name;
        r.text += ':';
        r.text += std::to_string(at.line(d.at));
        r.text += ':';
        r.text += std::to_string(at.column(d.at));
        r.text += d.kind == severity::warning ? ": warning: " : ": note: ";
        r.text += d.text;
        r.text += '\n';
    }
}

// Why the header of a file the checker read as `src` is not to be rewritten
// to the rows that follow, or "".
std::string unfixable(const source& src, const analysis& a) {
    if (!src.following.whole) {
        return "its lines go on past the " + std::to_string(stage::FILE_LIMIT) +
               " bytes a stage file's counts and rows may take";
    }
    if (a.ctrlZRow > 0) {
        return "a Ctrl-Z in row " + std::to_string(a.ctrlZRow) +
               " ends the file there for the game: take it out first";
    }
    return "";
}

void checkPath(report& r, const std::string& path, const options& opts, bool quietIfMissing);

// --fix-header on a file whose header is wrong. When the header was set, the
// new file is checked and told of in its place; otherwise why not is told.
bool fixHeader(report& r, const std::string& path, const std::string& name, const source& src,
               const analysis& a, const options& opts) {
    std::string why = unfixable(src, a);
    if (why.empty()) {
        // Made before the file is rewritten, so that memory running out after it cannot lose it.
        std::string fixed = "header set to " + counts(a.lines, a.longest);
        const rewrite done = opts.fixHeader(path, src, a.lines, a.longest);
        if (done.done) {
            r.fixed = std::move(fixed);
            r.text += name + ": " + r.fixed + (done.why.empty() ? "" : ", but " + done.why) + '\n';
            options again = opts;
            again.fixHeader = nullptr;
            report after;
            checkPath(after, path, again, false);
            r.text += after.text;
            r.status = worse(after.status, done.why.empty() ? CLEAN : REFUSED);
            return true;
        }
        why = done.why;
    }
    r.text += name + ": header not rewritten: " + why + '\n';
    return false;
}

void checkRefused(report& r, const std::string& path, const std::string& name, const source& src,
                  const stage::result& file, const options& opts) {
    if (file.shortage) {
        r.text += name + ": cannot be checked: " + file.fault + OWN_SHORTAGE + '\n';
        return;
    }
    const analysis a = analyseRefused(src);
    const std::string refusal = name + ": " + file.fault + '\n';
    if (opts.fixHeader && a.headerWrong) {
        if (fixHeader(r, path, name, src, a, opts)) {
            return;
        }
        // Why the header stays comes after what the game says of the file.
        r.text.insert(0, refusal);
        tell(r, name, src, a);
        return;
    }
    r.text += refusal;
    tell(r, name, src, a);
    if (opts.fixHeader) {
        r.text += name + ": note: header left as it is\n";
    }
}

// The report of one file, built in r, so that what it had come to stays
// when memory runs out on the way.
void checkPath(report& r, const std::string& path, const options& opts, bool quietIfMissing) {
    const std::string name = printable(path);
    source src;
    const stage::result file = look(path.c_str(), src);
    r.status = REFUSED;
    switch (file.what) {
    case stage::outcome::missing:
        if (quietIfMissing) {
            r.status = -1;
            return;
        }
        r.text += name + ": no such file (to the game, the end of the stages)\n";
        break;
    case stage::outcome::unreadable:
        r.text += name + ": " + stage::TROUBLE_READING + '\n';
        break;
    case stage::outcome::refused:
        checkRefused(r, path, name, src, file, opts);
        return;
    case stage::outcome::loaded: {
        const analysis a = analyse(src, file.grid);
        bool notRewritten = false;
        if (opts.fixHeader && a.headerWrong) {
            if (fixHeader(r, path, name, src, a, opts)) {
                return;
            }
            notRewritten = true;
        }
        tell(r, name, src, a);
        if (opts.map) {
            printMap(r.text, name, a, opts.colour);
        }
        r.status = worse(a.warnings > 0 ? WARNINGS : CLEAN, notRewritten ? REFUSED : CLEAN);
        return;
    }
    }
    if (opts.fixHeader) {
        r.text += name + ": note: header left as it is\n";
    }
}

// A file checked whole, or as far as memory let it be.
report checkOne(const std::string& path, const options& opts, bool quietIfMissing) {
    report r;
    try {
        checkPath(r, path, opts, quietIfMissing);
    } catch (const std::bad_alloc&) {
        r.status = REFUSED;
        const std::string name = printable(path);
        if (!r.fixed.empty() && r.text.find(r.fixed) == std::string::npos) {
            r.text += name + ": " + r.fixed + '\n';
        }
        r.text += name + ": cannot be checked: there is not enough memory" + OWN_SHORTAGE + '\n';
    }
    return r;
}

// Writes one file's report and flushes it; false, with the reason, when it
// could not be written whole.
bool writeReport(std::ostream& out, const std::string& text, std::string& why) {
    errno = 0;
    out << text;
    out.flush();
    if (out) {
        return true;
    }
    why = errno != 0 ? std::strerror(errno) : "the output failed";
    return false;
}

// Adds the status of one file, and writes its report; false when the run
// must end there.
bool take(int& status, const report& r, const std::string& path, std::ostream& out,
          std::ostream& err) {
    std::string why;
    if (!writeReport(out, r.text, why)) {
        err << "quorvex-check: cannot write the report: " << why;
        if (!r.fixed.empty()) {
            err << "; " << printable(path) << ": " << r.fixed;
        }
        err << '\n';
        status = REFUSED;
        return false;
    }
    status = worse(status, r.status);
    return true;
}

} // namespace

int checkFile(const std::string& path, const options& opts, std::ostream& out) {
    const report r = checkOne(path, opts, false);
    out << r.text;
    return r.status;
}

int checkFiles(const std::vector<std::string>& paths, const options& opts, std::ostream& out,
               std::ostream& err) {
    int status = CLEAN;
    for (const std::string& path : paths) {
        if (!take(status, checkOne(path, opts, false), path, out, err)) {
            break;
        }
    }
    return status;
}

std::vector<std::string> stageNames() {
    std::vector<std::string> names;
    for (std::uint16_t n = 1; stage::nameChar(n) != '\0'; ++n) {
        names.push_back(stage::fileName(n));
    }
    return names;
}

int checkStages(const options& opts, std::ostream& out, std::ostream& err) {
    int status = CLEAN;
    // The game's own order, up to the first stage it would not find.
    const std::vector<std::string> names = stageNames();
    for (std::size_t n = 0; n < names.size(); ++n) {
        const std::string& path = names[n];
        const report r = checkOne(path, opts, true);
        if (r.status < 0) {
            if (n == 0) {
                return NO_STAGES;
            }
            break;
        }
        if (!take(status, r, path, out, err)) {
            break;
        }
    }
    return status;
}

} // namespace check
