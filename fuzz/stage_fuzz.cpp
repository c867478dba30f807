// Arbitrary bytes as stage_1.txt. The game may refuse a file, with status 1
// and a message saying why; it must never crash, hang, leak or read outside
// the grid. A file it takes must read the way the text reader says, and every
// playfield question must have a sane answer on it.
#include "console/virtual_device.h"
#include "game/screen.h"
#include "stage_input.h"
#include "support/scratch_folder.h"
#include "support/stage_writer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void fault(const char* what, long a = 0, long b = 0) {
    std::fprintf(stderr, "stage fault: %s (%ld, %ld)\n", what, a, b);
    std::abort();
}

// The file as the game should read it, worked out on its own: the text with
// carriage returns dropped and cut at a Ctrl-Z, the two counts, each row as
// the line reader stores it, and how much of the file all that takes.
struct expectedGrid {
    // More bytes of the file than a stage file's counts and rows may take.
    bool tooLong = false;
    bool counts = false;
    long rows = 0;
    long cols = 0;
    // The rows the text supplies; the ones after them hold nothing.
    std::vector<std::string> stored;
    bool anyFree = false;

    explicit expectedGrid(std::string_view bytes) {
        bytes = bytes.substr(0, bytes.find('\x1A'));
        std::string text;
        // Where in the file each byte of the text stands.
        std::vector<std::size_t> fileAt;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != '\r') {
                text.push_back(bytes[i]);
                fileAt.push_back(i);
            }
        }
        // The counts are C integers. A zero byte ends a number as any other
        // byte that is not part of it, so std::sscanf, which stops there, reads
        // the header as the game's stream does.
        int rowsAt = -1;
        int colsAt = -1;
        int used = -1;
        const int found =
            std::sscanf(text.c_str(), " %n%li %n%li%n", &rowsAt, &rows, &colsAt, &cols, &used);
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
        if (counts && rows > 0 && cols > 0 && rows <= 32767 && cols <= 32767 &&
            rows * (cols + 2) <= 262144) {
            last = readRows(text, static_cast<std::size_t>(used) + 1);
        }
        const std::size_t taken = last < text.size() ? fileAt[last] + 1 : bytes.size();
        tooLong = taken > stage::FILE_LIMIT;
    }

    // The rows from `at` on; the last byte of the last of them, or npos when
    // the text ends before it is whole.
    std::size_t readRows(const std::string& text, std::size_t at) {
        for (long y = 0; y < rows; ++y) {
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

    int wall(long x, long y) const {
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
        return "the file is too large: its counts and rows go past 266240 bytes";
    }
    if (!grid.counts) {
        return "the file does not begin with the row and column counts";
    }
    if (grid.rows <= 0 || grid.cols <= 0) {
        return "the maze has no rows or no columns";
    }
    if (grid.rows > 32767 || grid.cols > 32767) {
        return "the maze is too large: at most 32767 rows and 32767 columns";
    }
    if (grid.rows * (grid.cols + 2) > 262144) {
        return "the maze is too large: rows x (columns + 2) must be at most 262144";
    }
    return grid.anyFree ? "" : "no free cell in the maze";
}

int wall(const screenCls& scrn, int x, int y) {
    return static_cast<unsigned char>(scrn.onWall(x, y));
}

// Row y on and around the grid: the cells the text supplied, the first ones
// after them, and the far end of the row; the rest of a row is as its end.
void checkRow(const screenCls& scrn, const expectedGrid& grid, int y) {
    const std::size_t row = static_cast<std::size_t>(y);
    const int supplied =
        y >= 0 && row < grid.stored.size() ? static_cast<int>(grid.stored[row].size()) : 0;
    const auto check = [&](int x) {
        if (wall(scrn, x, y) != grid.wall(x, y)) {
            fault("wall test disagrees with the file", x, y);
        }
    };
    for (int x = -2; x < supplied + 2; ++x) {
        check(x);
    }
    for (int x = std::max(supplied + 2, scrn.scCols - 2); x < scrn.scCols + 2; ++x) {
        check(x);
    }
}

void checkLoaded(screenCls& scrn, const expectedGrid& grid) {
    if (!expectedFault(grid).empty()) {
        fault("took a file it must refuse");
    }
    if (scrn.scRows != grid.rows || scrn.scCols != grid.cols) {
        fault("counts read differently", scrn.scRows, scrn.scCols);
    }
    const int rows = scrn.scRows;
    for (int y = -2; y < static_cast<int>(grid.stored.size()) + 2; ++y) {
        checkRow(scrn, grid, y);
    }
    for (int y = std::max(static_cast<int>(grid.stored.size()) + 2, rows - 2); y < rows + 2; ++y) {
        checkRow(scrn, grid, y);
    }

    for (int i = 0; i < 4; ++i) {
        std::int16_t x = -1;
        std::int16_t y = -1;
        scrn.getRndCoords(x, y);
        if (wall(scrn, x, y) != 0) {
            fault("random cell is not free", x, y);
        }
    }

    static constexpr int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (std::size_t y = 0; y < grid.stored.size(); ++y) {
        const std::size_t width = std::min(grid.stored[y].size(), std::size_t{scrn.scCols});
        for (std::size_t x = 0; x < width; ++x) {
            if (grid.stored[y][x] != ' ') {
                continue;
            }
            for (const auto& step : steps) {
                const int cx = static_cast<int>(x);
                const int cy = static_cast<int>(y);
                const int result = scrn.DeadEnd(cx, cy, step[0], step[1]);
                const bool intoWall = wall(scrn, cx + step[0], cy + step[1]) != 0;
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

void checkRefusal(const console::virtualDevice& dev, const expectedGrid& grid, int status) {
    if (status != 1) {
        fault("refused with the wrong status", status);
    }
    const std::vector<std::string> shown = dev.screen();
    const std::string message = shown.empty() ? "" : shown.front();
    const std::string prefix = "stage_1.txt: ";
    if (shown.size() != 1 || message.rfind(prefix, 0) != 0) {
        fault("refused without its one-line message");
    }
    if (message.substr(prefix.size()) != expectedFault(grid)) {
        fault("refused for another reason than the file gives");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A folder an input, left at once: the fuzzer's own paths are relative to
    // where it was started.
    const support::scratchFolder scratch("fuzz");
    const std::string file =
        stageFileFrom(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string_view bytes(file);
    support::writeFile(support::stageName(1), bytes);
    const expectedGrid grid(bytes);
    console::virtualDevice dev;
    dev.install();
    try {
        screenCls scrn;
        checkLoaded(scrn, grid);
    } catch (const console::exitCalled& e) {
        checkRefusal(dev, grid, e.status);
    }
    console::useDevice(nullptr);
    return 0;
}
