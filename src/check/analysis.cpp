// The checker's findings. Everything is worked out on the grid the game's own
// reader made and pointed back into the file through where that reader found
// each row, so a warning is about exactly what the game plays.
#include "check/analysis.h"

#include "console/view.h"
#include "stage/probe.h"
#include "stage/room.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace check {

positions::positions(const source& src) : textSize(src.text.size()), fileSize(src.raw.size()) {
    const std::string_view raw(src.raw);
    for (std::size_t cr = raw.find('\r'); cr != std::string_view::npos;
         cr = raw.find('\r', cr + 1)) {
        dropped.push_back(static_cast<std::uint32_t>(cr - dropped.size()));
    }
    lineStarts.push_back(0);
    for (std::size_t lf = raw.find('\n'); lf != std::string_view::npos;
         lf = raw.find('\n', lf + 1)) {
        lineStarts.push_back(static_cast<std::uint32_t>(lf + 1));
    }
}

std::size_t positions::fileOffset(std::size_t at) const {
    if (dropped.empty()) {
        return at;
    }
    if (at >= textSize) {
        return fileSize;
    }
    return at + static_cast<std::size_t>(std::upper_bound(dropped.begin(), dropped.end(), at) -
                                         dropped.begin());
}

std::size_t positions::line(std::size_t at) const {
    const std::size_t offset = fileOffset(at);
    return static_cast<std::size_t>(std::upper_bound(lineStarts.begin(), lineStarts.end(), offset) -
                                    lineStarts.begin());
}

std::size_t positions::column(std::size_t at) const {
    return fileOffset(at) - lineStarts[line(at) - 1] + 1;
}

namespace {

// The grid's free cells inside a border of wall, a byte a cell: the same
// answers as the wall test, with neighbours a fixed step apart and no edge to
// test for; and the free cells again as runs along the rows.
class paddedGrid {
  public:
    // Cells x to end - 1 of row y.
    struct run {
        int y;
        int x;
        int end;
    };

    explicit paddedGrid(const stage::rowTable& grid)
        : rows(grid.rows()), cols(grid.cols()), width(cols + 2),
          open(static_cast<std::size_t>(rows + 2) * static_cast<std::size_t>(width)) {
        rowRuns.reserve(static_cast<std::size_t>(rows) + 1);
        // As many as there can be, cells and walls taking turns: never moved.
        runs.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols / 2 + 1));
        for (int y = 0; y < rows; ++y) {
            rowRuns.push_back(runs.size());
            const char* row = grid.scr()[y];
            // From one free cell to the next wall or the end of the row; the
            // walls between are passed over whole.
            for (const void* found = std::memchr(row, ' ', static_cast<std::size_t>(cols));
                 found != nullptr;) {
                const auto x = static_cast<int>(static_cast<const char*>(found) - row);
                int end = x + 1;
                while (end < cols && row[end] == ' ') {
                    ++end;
                }
                runs.push_back({y, x, end});
                std::memset(&open[at(x, y)], 1, static_cast<std::size_t>(end - x));
                found = end < cols
                            ? std::memchr(row + end, ' ', static_cast<std::size_t>(cols - end))
                            : nullptr;
            }
        }
        rowRuns.push_back(runs.size());
    }
    std::size_t at(int x, int y) const {
        return static_cast<std::size_t>(y + 1) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x + 1);
    }
    bool wall(int x, int y) const { return open[at(x, y)] == 0; }
    std::size_t cell(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(cols) +
               static_cast<std::size_t>(x);
    }

    const int rows;
    const int cols;
    const int width;
    std::vector<std::uint8_t> open;
    // The runs in reading order; those of row y are runs[rowRuns[y]] on.
    std::vector<run> runs;
    std::vector<std::size_t> rowRuns;
};

// The probe from a free cell onto the next one, and on while it passes
// corridors, is a dead end when it meets wall before an opening. What it makes
// of a cell is the same either way along a line: it looks at the two cells
// beside that line. So along a run a probe that goes right is a dead end onto
// every cell after the last opening, one that goes left onto every cell
// before the first; up and down the same holds along each column.
bool corridor(const paddedGrid& grid, int x, int y, int dx, int dy) {
    const auto wall = [&grid](int cx, int cy) { return grid.wall(cx, cy); };
    return stage::probeCell(wall, x, y, dx, dy) == stage::probed::corridor;
}

void blindAcross(const paddedGrid& grid, const paddedGrid::run& r,
                 std::vector<std::uint8_t>& blind) {
    int firstOpening = r.x;
    while (firstOpening < r.end && corridor(grid, firstOpening, r.y, 1, 0)) {
        ++firstOpening;
    }
    // The first opening is the last one too when the scan from the end stops there.
    int lastOpening = firstOpening == r.end ? r.x - 1 : r.end - 1;
    while (lastOpening > firstOpening && corridor(grid, lastOpening, r.y, 1, 0)) {
        --lastOpening;
    }
    // Going left, from the cell after; going right, from the cell before.
    for (int x = r.x; x < std::min(firstOpening, r.end - 1); ++x) {
        blind[grid.cell(x, r.y)] = 1;
    }
    for (int x = std::max(lastOpening + 1, r.x + 1); x < r.end; ++x) {
        blind[grid.cell(x, r.y)] = 1;
    }
}

std::vector<std::uint8_t> blindCells(const paddedGrid& grid) {
    std::vector<std::uint8_t> blind(static_cast<std::size_t>(grid.rows) *
                                    static_cast<std::size_t>(grid.cols));
    for (const paddedGrid::run& r : grid.runs) {
        blindAcross(grid, r, blind);
    }
    // Up and down, column by column, in reading order and back: per cell,
    // whether the probe passes it; per column, whether every cell from the
    // wall above (on the way back, below) to the one looked at last does.
    std::vector<std::uint8_t> passes(blind.size());
    std::vector<std::uint8_t> allCorridor(static_cast<std::size_t>(grid.cols));
    for (const paddedGrid::run& r : grid.runs) {
        for (int x = r.x; x < r.end; ++x) {
            const std::size_t cell = grid.cell(x, r.y);
            passes[cell] = corridor(grid, x, r.y, 0, 1);
            std::uint8_t& above = allCorridor[static_cast<std::size_t>(x)];
            above = (grid.wall(x, r.y - 1) || above) && passes[cell];
            // Going up, from the cell below.
            if (above && !grid.wall(x, r.y + 1)) {
                blind[cell] = 1;
            }
        }
    }
    for (auto r = grid.runs.rbegin(); r != grid.runs.rend(); ++r) {
        for (int x = r->x; x < r->end; ++x) {
            const std::size_t cell = grid.cell(x, r->y);
            std::uint8_t& below = allCorridor[static_cast<std::size_t>(x)];
            below = (grid.wall(x, r->y + 1) || below) && passes[cell];
            // Going down, from the cell above.
            if (below && !grid.wall(x, r->y - 1)) {
                blind[cell] = 1;
            }
        }
    }
    return blind;
}

} // namespace

std::vector<std::uint8_t> blindCells(const stage::rowTable& grid) {
    return blindCells(paddedGrid(grid));
}

namespace {

// The terminal a maze should fit with the status line under it: the usual
// 80x24, as wide as the game's console, whose rows wrap at the last column.
constexpr std::size_t TERMINAL_COLS = console::VIEW_COLS;
constexpr std::size_t TERMINAL_ROWS = 24;
constexpr std::size_t FIT_COLS = TERMINAL_COLS - 1;
constexpr std::size_t FIT_ROWS = TERMINAL_ROWS - 1;
// A cell each for the crowd of the second stage: the ship, the first stage's
// aliens and the one more each new stage brings. A file does not say which
// stage it is played as, and a maze that only just seats the first stage's
// crowd is already too small for the next.
constexpr std::size_t ACTORS = 1 + stage::FIRST_ALIENS + 1;
static_assert(ACTORS == 7, "the warning names the ship and six aliens");
// Cut-off parts told of one by one; the rest in one line.
constexpr std::size_t PARTS_TOLD = 20;
// The part number the map shows as past 9.
constexpr std::uint32_t PAST_NINE = 10;
// Sizes listed in each of those lines.
constexpr std::size_t SIZES_LISTED = 10;

std::string count(long long n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// The parts of a text, made in one piece: the checker may tell of every row
// of a file, and each text put together a part at a time grows several times.
std::string joined(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (const std::string_view part : parts) {
        size += part.size();
    }
    std::string text;
    text.reserve(size);
    for (const std::string_view part : parts) {
        text += part;
    }
    return text;
}

struct span {
    std::size_t at;
    std::size_t length;
};

// The line of the text from `at` on, without its line feed: on into what
// the game does not read, for the line its last row stands in.
span lineAt(const source& src, std::size_t at) {
    const std::size_t end = src.text.find('\n', at);
    if (end == std::string::npos) {
        return {at, src.text.size() - at + src.following.restOfLine};
    }
    return {at, end - at};
}

void add(analysis& a, std::size_t at, severity kind, std::string text) {
    a.diagnostics.push_back({at, kind, std::move(text)});
    a.warnings += kind == severity::warning;
}

// The header's counts, `rows` and `cols`, against the lines that follow.
// Past FILE_LIMIT the lines are not counted, and the counts are only the
// least there are: a header below them is wrong all the same, one that
// matches them may be right, for the game never reads that far.
void checkHeader(analysis& a, const source& src, std::int64_t rows, std::int64_t cols,
                 severity kind) {
    const bool whole = src.following.whole;
    const auto lines = static_cast<long long>(a.lines);
    const auto longest = static_cast<long long>(a.longest);
    if (whole ? lines != rows : lines > rows) {
        a.headerWrong = true;
        add(a, src.rowsAt, kind,
            "the header says " + count(rows, "row") + ", but " + std::to_string(a.lines) +
                (!whole ? " and more follow, on past the " + std::to_string(stage::FILE_LIMIT) +
                              " bytes a stage file's counts and rows may take"
                 : lines == 1 ? " follows"
                              : " follow") +
                (src.following.ctrlZ ? " before a Ctrl-Z" : ""));
    }
    if (whole ? longest != cols : longest > cols) {
        a.headerWrong = true;
        add(a, src.colsAt, kind,
            "the header says " + count(cols, "column") + ", but the longest row has " +
                std::to_string(a.longest) + (whole ? "" : " or more"));
    }
}

// Rows from `first` to `last`, counted from 1.
std::string rowRange(std::size_t first, std::size_t last) {
    return first == last ? "row " + std::to_string(first)
                         : "rows " + std::to_string(first) + " to " + std::to_string(last);
}

// A Ctrl-Z the game met before its rows were whole: what it does not get.
void checkCtrlZ(analysis& a, const source& src, severity kind) {
    if (!src.ctrlZ) {
        return;
    }
    const std::size_t at = src.text.size();
    const std::size_t supplied = src.rowAt.size();
    std::string lost;
    if (at > src.gridAt && src.text[at - 1] != '\n' && supplied > 0) {
        const std::size_t length = at - src.rowAt.back();
        if (length < a.cols) {
            lost = "the last " + count(a.cols - length, "cell") + " of " +
                   rowRange(supplied, supplied);
        }
    }
    if (supplied < a.rows) {
        lost += (lost.empty() ? "" : " and ") + rowRange(supplied + 1, a.rows);
    }
    if (kind == severity::warning && lost.empty()) {
        return;
    }
    add(a, at, kind,
        "a Ctrl-Z (byte 0x1A) ends the file here: the game reads nothing after it" +
            (lost.empty() ? "" : ", and fills " + lost + " with wall"));
}

void checkRowLengths(analysis& a, const source& src) {
    const auto read = [&](std::size_t at) {
        return std::binary_search(src.rowAt.begin(), src.rowAt.end(), at);
    };
    const std::size_t cols = a.cols;
    std::size_t at = src.gridAt;
    for (std::size_t i = 0; i < a.lines && read(at); ++i) {
        const span line = lineAt(src, at);
        at += line.length + 1;
        // A row a Ctrl-Z cuts short is told of at the Ctrl-Z.
        if (line.length == cols ||
            (src.ctrlZ && line.at + line.length == src.text.size() && line.length < cols)) {
            continue;
        }
        const std::string row = std::to_string(i + 1);
        const std::string header = std::to_string(cols);
        if (line.length > cols) {
            const std::string wide = joined({"row ", row, " is ", count(line.length, "column"),
                                             " wide, more than the ", header, " of the header: "});
            std::string what;
            if (!read(line.at + cols + 1)) {
                what = joined(
                    {wide, "the game plays the first ", header, " and never reads the rest"});
            } else if (line.length == cols + 1) {
                what = joined(
                    {wide, "the game drops its last byte and reads its line end as a row of wall"});
            } else {
                what = joined({wide, "the game drops column ", std::to_string(cols + 1),
                               " and reads the rest as a row of its own"});
            }
            add(a, line.at + cols, severity::warning, std::move(what));
        } else if (line.length == 0) {
            add(a, line.at, severity::warning,
                joined({"row ", row, " is empty: the game fills it with wall"}));
        } else {
            add(a, line.at + line.length, severity::warning,
                joined({"row ", row, " is ", count(line.length, "column"), " wide, fewer than the ",
                        header, " of the header: the game fills the last ",
                        std::to_string(cols - line.length), " with wall"}));
        }
    }
}

bool continuation(unsigned char b, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return b >= low && b <= high;
}

// The length of the UTF-8 character at text[at], or 0 when none begins there.
std::size_t utf8Length(const std::string& text, std::size_t at, std::size_t end) {
    const auto byte = [&](std::size_t i) {
        return at + i < end ? static_cast<unsigned char>(text[at + i]) : 0;
    };
    const unsigned char lead = byte(0);
    if (lead >= 0xC2 && lead <= 0xDF) {
        return continuation(byte(1)) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        // No overlong forms, no surrogates.
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return continuation(byte(1), low, high) && continuation(byte(2)) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return continuation(byte(1), low, high) && continuation(byte(2)) && continuation(byte(3))
                   ? 4
                   : 0;
    }
    return 0;
}

// The code point of the UTF-8 character of `length` bytes at text[at].
std::uint32_t codePoint(const std::string& text, std::size_t at, std::size_t length) {
    const auto b = static_cast<unsigned char>(text[at]);
    std::uint32_t code = b & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t i = 1; i < length; ++i) {
        code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    }
    return code;
}

// Characters a terminal does not just show: the C1 controls, which some
// terminals act on, and those that reorder or hide the text around them:
// the direction marks, embeddings, overrides and isolates, the zero-width
// and other format characters, the byte order mark and the tags.
bool hidesText(std::uint32_t code) {
    return code < 0xA0 || code == 0x061C || (code >= 0x200B && code <= 0x200F) ||
           (code >= 0x2028 && code <= 0x202E) || (code >= 0x2060 && code <= 0x206F) ||
           code == 0xFEFF || (code >= 0xE0000 && code <= 0xE007F);
}

std::string hex(unsigned char b) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "0x%02X", b);
    return digits;
}

// The character at text[at] of `length` bytes, named for a stage author.
std::string describe(const std::string& text, std::size_t at, std::size_t length) {
    const auto b = static_cast<unsigned char>(text[at]);
    if (length > 1) {
        std::string bytes = hex(b);
        for (std::size_t i = 1; i < length; ++i) {
            bytes += ' ';
            bytes += hex(static_cast<unsigned char>(text[at + i]));
        }
        char name[16];
        std::snprintf(name, sizeof name, "U+%04X",
                      static_cast<unsigned>(codePoint(text, at, length)));
        return "the UTF-8 character " + std::string(name) + " (bytes " + bytes + ")";
    }
    if (b == '\t') {
        return "a tab (byte 0x09)";
    }
    if (b < 0x20 || b == 0x7F) {
        return "the control byte " + hex(b);
    }
    return "the non-ASCII byte " + hex(b);
}

// Where the cells of row y lie in the text: from rowAt[y], up to its line end.
span rowCells(const analysis& a, const source& src, std::size_t y) {
    const std::size_t start = src.rowAt[y];
    const std::size_t end = y + 1 < src.rowAt.size() ? src.rowAt[y + 1] : src.gridEnd;
    std::size_t length = std::min<std::size_t>(end - start, a.cols);
    if (const void* lineFeed = std::memchr(src.text.data() + start, '\n', length)) {
        length = static_cast<std::size_t>(static_cast<const char*>(lineFeed) -
                                          (src.text.data() + start));
    }
    return {start, length};
}

// The cells a row supplies are wall, but for its free cells, all of them
// among those; the rest is filled.
void markCells(analysis& a, const source& src, const paddedGrid& grid) {
    a.cells.assign(static_cast<std::size_t>(a.rows) * a.cols, cellKind::filled);
    for (std::size_t y = 0; y < src.rowAt.size(); ++y) {
        std::fill_n(a.cells.begin() + static_cast<std::ptrdiff_t>(y * a.cols),
                    rowCells(a, src, y).length, cellKind::wall);
    }
    for (const paddedGrid::run& run : grid.runs) {
        std::fill_n(a.cells.begin() + static_cast<std::ptrdiff_t>(grid.cell(run.x, run.y)),
                    run.end - run.x, cellKind::free);
    }
}

void checkBytes(analysis& a, const source& src) {
    const std::string& text = src.text;
    for (std::size_t y = 0; y < src.rowAt.size(); ++y) {
        const span cells = rowCells(a, src, y);
        const std::size_t end = y + 1 < src.rowAt.size() ? src.rowAt[y + 1] : src.gridEnd;
        std::size_t first = 0;
        std::size_t firstLength = 0;
        std::size_t more = 0;
        for (std::size_t x = 0; x < cells.length;) {
            const auto b = static_cast<unsigned char>(text[cells.at + x]);
            if (b >= 0x20 && b < 0x7F) {
                ++x;
                continue;
            }
            const std::size_t length =
                std::max<std::size_t>(utf8Length(text, cells.at + x, end), 1);
            for (std::size_t i = x; i < std::min(x + length, cells.length); ++i) {
                a.cells[y * a.cols + i] = cellKind::odd;
            }
            if (firstLength == 0) {
                first = cells.at + x;
                firstLength = length;
            } else {
                ++more;
            }
            x += length;
        }
        if (firstLength == 0) {
            continue;
        }
        const std::string others = more > 0 ? std::to_string(more) : "";
        add(a, first, severity::warning,
            joined({describe(text, first, firstLength), " in the maze: the game takes ",
                    firstLength == 1 ? "it" : "each of its bytes", " as wall",
                    more > 0 ? ", and " : "", others, more > 0 ? " more in this row" : ""}));
    }
}

std::size_t cellAt(const source& src, std::size_t cell, std::size_t cols) {
    return src.rowAt[cell / cols] + cell % cols;
}

std::string sizeList(std::vector<std::size_t> sizes) {
    std::sort(sizes.begin(), sizes.end(), std::greater<>());
    std::string list;
    const std::size_t shown = std::min(sizes.size(), SIZES_LISTED);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) {
            list += i + 1 == sizes.size() ? " and " : ", ";
        }
        list += std::to_string(sizes[i]);
    }
    if (shown < sizes.size()) {
        list += ", ...";
    }
    return list;
}

// Union-find over the runs of free cells, as the ship and the aliens move, in
// steps up, down, left and right: each run is joined to the runs it touches
// in the row above. Per run, a run of the same part before it, or itself for
// the first run of its part; the one joined to always comes first.
std::vector<std::uint32_t> joinRuns(const paddedGrid& grid) {
    const std::vector<paddedGrid::run>& runs = grid.runs;
    std::vector<std::uint32_t> parent(runs.size());
    for (std::uint32_t i = 0; i < parent.size(); ++i) {
        parent[i] = i;
    }
    const auto first = [&parent](std::uint32_t r) {
        while (parent[r] != r) {
            parent[r] = parent[parent[r]];
            r = parent[r];
        }
        return r;
    };
    for (std::size_t y = 1; y < static_cast<std::size_t>(grid.rows); ++y) {
        auto i = static_cast<std::uint32_t>(grid.rowRuns[y]);
        auto j = static_cast<std::uint32_t>(grid.rowRuns[y - 1]);
        while (i < grid.rowRuns[y + 1] && j < grid.rowRuns[y]) {
            if (runs[i].x < runs[j].end && runs[j].x < runs[i].end) {
                const std::uint32_t p = first(i);
                const std::uint32_t q = first(j);
                parent[std::max(p, q)] = std::min(p, q);
            }
            if (runs[i].end < runs[j].end) {
                ++i;
            } else {
                ++j;
            }
        }
    }
    return parent;
}

// The parts of the free cells, numbered 1, 2, ... in the order they begin.
struct partList {
    // Per run, its part's number.
    std::vector<std::uint32_t> label;
    // Per part, from part 1 on: its free cells, and the first of them.
    std::vector<std::size_t> sizes;
    std::vector<std::size_t> firsts;
};

// Each run's parent comes before it, so one pass in order labels them all.
partList labelParts(const paddedGrid& grid, const std::vector<std::uint32_t>& parent) {
    const std::vector<paddedGrid::run>& runs = grid.runs;
    partList parts;
    parts.label.resize(runs.size());
    for (std::uint32_t r = 0; r < runs.size(); ++r) {
        if (parent[r] == r) {
            parts.sizes.push_back(0);
            parts.firsts.push_back(grid.cell(runs[r].x, runs[r].y));
            parts.label[r] = static_cast<std::uint32_t>(parts.sizes.size());
        } else {
            parts.label[r] = parts.label[parent[r]];
        }
        parts.sizes[parts.label[r] - 1] += static_cast<std::size_t>(runs[r].end - runs[r].x);
    }
    return parts;
}

// The numbers the checker shows, by label: the largest part, the first of them
// on a tie, is part 1, and the others follow from 2 in the order they begin.
std::vector<std::uint32_t> renumber(const partList& parts, std::size_t largest) {
    std::vector<std::uint32_t> shown(parts.sizes.size() + 1);
    std::uint32_t next = 2;
    for (std::size_t i = 0; i < parts.sizes.size(); ++i) {
        shown[i + 1] = i == largest ? 1 : next++;
    }
    return shown;
}

void markParts(analysis& a, const paddedGrid& grid, const partList& parts,
               const std::vector<std::uint32_t>& shown) {
    a.part.assign(a.cells.size(), 0);
    for (std::size_t r = 0; r < grid.runs.size(); ++r) {
        const paddedGrid::run& run = grid.runs[r];
        const auto number =
            static_cast<std::uint8_t>(std::min<std::uint32_t>(shown[parts.label[r]], PAST_NINE));
        std::fill_n(a.part.begin() + static_cast<std::ptrdiff_t>(grid.cell(run.x, run.y)),
                    run.end - run.x, number);
    }
}

void checkFreeCells(analysis& a, const source& src, const partList& parts) {
    std::size_t freeCells = 0;
    for (const std::size_t size : parts.sizes) {
        freeCells += size;
    }
    if (freeCells < ACTORS) {
        add(a, src.rowsAt, severity::warning,
            "only " + count(freeCells, "free cell") + ": the ship and six aliens need " +
                std::to_string(ACTORS));
    }
}

// A warning at the first cell of each part cut off from the largest, up to
// PARTS_TOLD of them, then one for the rest.
void tellCutOff(analysis& a, const source& src, const partList& parts, std::size_t largest,
                const std::vector<std::uint32_t>& shown) {
    const std::vector<std::size_t>& sizes = parts.sizes;
    const std::string tally = "the free cells fall in " + std::to_string(sizes.size()) +
                              " parts, of " + sizeList(sizes) + " cells";
    std::size_t told = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (i == largest) {
            continue;
        }
        const std::size_t at = cellAt(src, parts.firsts[i], a.cols);
        if (told == PARTS_TOLD) {
            add(a, at, severity::warning,
                std::to_string(sizes.size() - 1 - told) +
                    " more parts, from here on, are cut off from the largest; " + tally);
            break;
        }
        add(a, at, severity::warning,
            joined({"part ", std::to_string(shown[i + 1]), ": ", count(sizes[i], "free cell"),
                    " cut off from the ", std::to_string(sizes[largest]), " of the largest part; ",
                    tally}));
        ++told;
    }
}

void checkParts(analysis& a, const source& src, const paddedGrid& grid) {
    const partList parts = labelParts(grid, joinRuns(grid));
    checkFreeCells(a, src, parts);
    if (parts.sizes.empty()) {
        return;
    }
    const auto largest = static_cast<std::size_t>(
        std::max_element(parts.sizes.begin(), parts.sizes.end()) - parts.sizes.begin());
    const std::vector<std::uint32_t> shown = renumber(parts, largest);
    markParts(a, grid, parts, shown);
    if (parts.sizes.size() > 1) {
        tellCutOff(a, src, parts, largest, shown);
    }
}

void checkBlindAlleys(analysis& a, const source& src, const paddedGrid& grid) {
    const std::vector<std::uint8_t> blind = blindCells(grid);
    std::size_t n = 0;
    std::size_t first = 0;
    // Only free cells are blind: those of the runs, in reading order.
    for (const paddedGrid::run& run : grid.runs) {
        for (std::size_t cell = grid.cell(run.x, run.y); cell < grid.cell(run.end, run.y); ++cell) {
            if (blind[cell] != 0) {
                first = n == 0 ? cell : first;
                ++n;
                a.cells[cell] = cellKind::blind;
            }
        }
    }
    if (n > 0) {
        add(a, cellAt(src, first, a.cols), severity::note,
            count(n, "free cell") + " in straight blind alleys, which the aliens' probe turns " +
                "back from (--map marks them)");
    }
}

void checkFit(analysis& a, const source& src) {
    if (a.rows <= FIT_ROWS && a.cols <= FIT_COLS) {
        return;
    }
    const std::size_t width = std::max<std::size_t>(TERMINAL_COLS, a.cols + std::size_t{1});
    std::string what = "the maze does not fit a " + std::to_string(TERMINAL_COLS) + "x" +
                       std::to_string(TERMINAL_ROWS) + " terminal with its status line: it needs " +
                       std::to_string(width) + "x" + std::to_string(a.rows + 1);
    if (a.cols > FIT_COLS) {
        what += ", and the game's console is " + std::to_string(console::VIEW_COLS) +
                " columns wide, so its rows wrap";
    }
    add(a, a.rows > FIT_ROWS ? src.rowsAt : src.colsAt, severity::warning, what);
}

} // namespace

std::string printable(const std::string& bytes) {
    std::string shown;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = utf8Length(bytes, i, bytes.size());
        if (b >= 0x20 && b < 0x7F) {
            shown += b == '\\' ? "\\\\" : std::string(1, static_cast<char>(b));
            ++i;
        } else if (length > 1 && !hidesText(codePoint(bytes, i, length))) {
            shown.append(bytes, i, length);
            i += length;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
            shown += escaped;
            ++i;
        }
    }
    return shown;
}

analysis analyseRefused(const source& src) {
    analysis a;
    a.lines = src.following.lines;
    a.longest = src.following.longest;
    a.ctrlZRow = src.following.ctrlZLine;
    // With no rows after it, there is nothing the header could be set to.
    if (src.counts && a.lines > 0) {
        checkHeader(a, src, src.rows, src.cols, severity::note);
    }
    checkCtrlZ(a, src, severity::note);
    return a;
}

analysis analyse(const source& src, const stage::rowTable& grid) {
    analysis a;
    a.rows = grid.rows();
    a.cols = grid.cols();
    a.lines = src.following.lines;
    a.longest = src.following.longest;
    a.ctrlZRow = src.following.ctrlZLine;
    const paddedGrid padded(grid);
    markCells(a, src, padded);
    checkHeader(a, src, a.rows, a.cols, severity::warning);
    checkCtrlZ(a, src, severity::warning);
    checkFit(a, src);
    checkRowLengths(a, src);
    checkBytes(a, src);
    checkParts(a, src, padded);
    checkBlindAlleys(a, src, padded);
    std::stable_sort(a.diagnostics.begin(), a.diagnostics.end(),
                     [](const diagnostic& l, const diagnostic& r) { return l.at < r.at; });
    return a;
}

} // namespace check
