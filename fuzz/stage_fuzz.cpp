// Arbitrary bytes as a stage file, read from memory by the game's own
// reader. It may refuse a file, saying why; it must never crash, hang, leak
// or read outside the grid. A file it takes must read the way the text
// reader says, and every playfield question must have a sane answer on it.
#include "stage/probe.h"
#include "stage/stage_file.h"
#include "stage_input.h"
#include "support/stage_faults.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void fault(const char* what, long long a = 0, long long b = 0) {
    std::fprintf(stderr, "stage fault: %s (%lld, %lld)\n", what, a, b);
    std::abort();
}

// The file as the game should read it, worked out on its own: the text with
// carriage returns dropped and cut at a Ctrl-Z, the two counts, each row as
// the line reader stores it, and how much of the file all that takes.
struct expectedGrid {
    // More bytes of the file than a stage file's counts and rows may take.
    bool tooLong = false;
    bool counts = false;
    long long rows = 0;
    long long cols = 0;
    // The rows the text supplies; the ones after them hold nothing.
    std::vector<std::string> stored;
    bool anyFree = false;

    explicit expectedGrid(std::string_view bytes) {
        bytes = bytes.substr(0, bytes.find('\x1A'));
        std::string text;
        text.reserve(bytes.size());
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t end = std::min(bytes.find('\r', at), bytes.size());
            text.append(bytes, at, end - at);
            at = end + 1;
        }
        // The counts are C integers, read in 64 bits. A zero byte ends a
        // number as any other byte that is not part of it, so std::sscanf,
        // which stops there, reads the header as the game's stream does.
        int rowsAt = -1;
        int colsAt = -1;
        int used = -1;
        const int found =
            std::sscanf(text.c_str(), " %n%lli %n%lli%n", &rowsAt, &rows, &colsAt, &cols, &used);
        counts = found == 2;
        // The last byte of the text the game must see: the one after the
        // counts or the one a count fails at (past its sign), then the last
        // byte of the last row. Where the text ends first, it must read on to
        // the end of the file to know.
        const auto failsAt = [&](int at) {
            const auto i = static_cast<std::size_t>(at);
            return at < 0 || i >= text.size() ? std::string::npos
                                              : i + (text[i] == '+' || text[i] == '-');
        };
        std::size_t last =
            counts ? static_cast<std::size_t>(used) : failsAt(found == 1 ? colsAt : rowsAt);
        if (counts && rows > 0 && cols > 0 && rows <= stage::MAX_ROWS && cols <= stage::MAX_COLS &&
            rows * (cols + 2) <= stage::GRID_LIMIT) {
            last = readRows(text, static_cast<std::size_t>(used) + 1);
        }
        const std::size_t taken = last < text.size() ? fileOffset(bytes, last) + 1 : bytes.size();
        tooLong = taken > stage::FILE_LIMIT;
    }

    // Where in the file the text's byte `at` stands.
    static std::size_t fileOffset(std::string_view bytes, std::size_t at) {
        std::size_t i = 0;
        for (std::size_t cr; (cr = bytes.find('\r', i)) - i <= at; i = cr + 1) {
            at -= cr - i;
        }
        return i + at;
    }

    // The rows from `at` on; the last byte of the last of them, or npos when
    // the text ends before it is whole.
    std::size_t readRows(const std::string& text, std::size_t at) {
        for (long long y = 0; y < rows; ++y) {
            if (at >= text.size()) {
                return std::string::npos;
            }
            const std::size_t room = static_cast<std::size_t>(cols) + 1;
            const std::size_t lineEnd = text.find('\n', at);
            const std::size_t take =
                std::min(room, (lineEnd == std::string::npos ? text.size() : lineEnd + 1) - at);
            stored.push_back(text.substr(at, take));
            at += take;
            anyFree =
                anyFree || stored.back().substr(0, static_cast<std::size_t>(cols)).find(' ') !=
                               std::string::npos;
            // A row cut short by the end of the text might have gone on.
            if (take < room && stored.back().back() != '\n') {
                return std::string::npos;
            }
        }
        return at - 1;
    }

    int wall(long long x, long long y) const {
        if (x < 0 || y < 0 || x >= cols || y >= rows) {
            return 0xFF;
        }
        const std::size_t row = static_cast<std::size_t>(y);
        if (row >= stored.size() || static_cast<std::size_t>(x) >= stored[row].size()) {
            return 1;
        }
        return stored[row][static_cast<std::size_t>(x)] == ' ' ? 0 : 1;
    }
};

// Why the game must refuse the file, in its words, or "" when it must take it.
std::string expectedFault(const expectedGrid& grid) {
    if (grid.tooLong) {
        return support::fileTooLarge();
    }
    if (!grid.counts) {
        return "the file does not begin with the row and column counts";
    }
    if (grid.rows <= 0 || grid.cols <= 0) {
        return "the maze has no rows or no columns";
    }
    if (grid.rows > stage::MAX_ROWS || grid.cols > stage::MAX_COLS) {
        return support::tooManyRowsOrColumns();
    }
    if (grid.rows * (grid.cols + 2) > stage::GRID_LIMIT) {
        return support::tooManyCells();
    }
    return grid.anyFree ? "" : "no free cell in the maze";
}

// Free cells a file whose dead-end probes are checked, at most.
constexpr int PROBED = 64;

// The playfield's questions on the grid the reader made, as the game asks them.
class playfield {
  public:
    explicit playfield(const stage::rowTable& grid) : grid(grid) {}
    int wall(int x, int y) const {
        return static_cast<unsigned char>(
            stage::wallAt(grid.scr(), grid.cols(), grid.rows(), x, y));
    }
    int deadEnd(int x, int y, int addx, int addy) const {
        return stage::deadEnd([this](int cx, int cy) { return wall(cx, cy); }, x, y, addx, addy);
    }
    int rows() const { return grid.rows(); }
    int cols() const { return grid.cols(); }

  private:
    const stage::rowTable& grid;
};

// Row y on and around the grid: the cells the text supplied, the first ones
// after them, and the far end of the row; the rest of a row is as its end.
void checkRow(const playfield& field, const expectedGrid& grid, int y) {
    const std::size_t row = static_cast<std::size_t>(y);
    const int supplied =
        y >= 0 && row < grid.stored.size() ? static_cast<int>(grid.stored[row].size()) : 0;
    const auto check = [&](int x) {
        if (field.wall(x, y) != grid.wall(x, y)) {
            fault("wall test disagrees with the file", x, y);
        }
    };
    for (int x = -2; x < supplied + 2; ++x) {
        check(x);
    }
    for (int x = std::max(supplied + 2, field.cols() - 2); x < field.cols() + 2; ++x) {
        check(x);
    }
}

void checkLoaded(const playfield& field, const expectedGrid& grid) {
    if (!expectedFault(grid).empty()) {
        fault("took a file it must refuse");
    }
    if (field.rows() != grid.rows || field.cols() != grid.cols) {
        fault("counts read differently", field.rows(), field.cols());
    }
    const int rows = field.rows();
    for (int y = -2; y < static_cast<int>(grid.stored.size()) + 2; ++y) {
        checkRow(field, grid, y);
    }
    for (int y = std::max(static_cast<int>(grid.stored.size()) + 2, rows - 2); y < rows + 2; ++y) {
        checkRow(field, grid, y);
    }

    // The probe of the first free cells: each may walk a whole row or column.
    int probed = 0;
    static constexpr int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (std::size_t y = 0; y < grid.stored.size(); ++y) {
        const std::size_t width =
            std::min(grid.stored[y].size(), static_cast<std::size_t>(field.cols()));
        for (std::size_t x = 0; x < width; ++x) {
            if (grid.stored[y][x] != ' ') {
                continue;
            }
            if (++probed > PROBED) {
                return;
            }
            for (const auto& step : steps) {
                const int cx = static_cast<int>(x);
                const int cy = static_cast<int>(y);
                const int result = field.deadEnd(cx, cy, step[0], step[1]);
                const bool intoWall = field.wall(cx + step[0], cy + step[1]) != 0;
                if (result != 0 && result != 1) {
                    fault("dead-end probe gave neither answer", result);
                }
                if (intoWall && result != 1) {
                    fault("a step into wall is no dead end", cx, cy);
                }
            }
        }
    }
}

void checkRefusal(const stage::result& file, const expectedGrid& grid) {
    if (file.what != stage::outcome::refused || file.fault == nullptr) {
        fault("neither taken nor refused");
    }
    if (file.fault != expectedFault(grid)) {
        fault("refused for another reason than the file gives");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file =
        stageFileFrom(std::string_view(reinterpret_cast<const char*>(data), size));
    const expectedGrid grid(file);
    stage::memoryBytes bytes(file);
    stage::textReader in(bytes);
    const stage::result read = stage::read(in);
    if (read.what == stage::outcome::loaded) {
        checkLoaded(playfield(read.grid), grid);
    } else {
        checkRefusal(read, grid);
    }
    return 0;
}
