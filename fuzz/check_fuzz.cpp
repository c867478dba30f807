// Arbitrary bytes as a stage file, read by the stage checker from memory
// through the game's own reader: a refusal gets notes only, each note and
// warning a place in the file, and where the game plays the file the map has
// walls exactly where the game's grid has them. The whole way on disk, game
// and program, is check_disk_fuzz.cpp's.
#include "check/analysis.h"
#include "check/source.h"
#include "console/view.h"
#include "stage/stage_file.h"
#include "stage_input.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "check fault: %s\n", what);
    std::abort();
}

// Mazes larger than the console shows: more cells than it holds, or more
// rows. The first are mostly wall the game makes up for rows the file does
// not supply, the second come with a warning for about every row, and either
// takes a millisecond or more under the sanitizers, most of it the game's
// row strings, an allocation each: one in 16 of them is read and analysed,
// so that they do not crowd out the rest. The stage target reads them all.
constexpr std::int64_t BIG_GRID = 2048;
constexpr std::int64_t TALL_GRID = console::VIEW_ROWS;

// Whether the counts the file begins with, read with the game's own steps,
// give a maze it would play that is larger than the console shows.
bool bigMaze(std::string_view input) {
    inputBytes bytes(input);
    stage::textReader in(bytes);
    stage::skipSpace(in);
    const stage::count rows = stage::takeNumber(in);
    if (!rows.found) {
        return false;
    }
    stage::skipSpace(in);
    const stage::count cols = stage::takeNumber(in);
    return cols.found && stage::sizeFault(rows.value, cols.value) == nullptr &&
           (rows.value * cols.value > BIG_GRID || rows.value > TALL_GRID);
}

// Inside the grid, the wall test is a cell that holds no space. A check of
// every cell; kept out of the coverage, which it would only slow.
__attribute__((no_sanitize("coverage"))) void expectMapWalls(const stage::rowTable& grid,
                                                             const check::analysis& a) {
    const check::cellKind* kind = a.cells.data();
    for (std::size_t y = 0; y < grid.rows(); ++y) {
        const char* row = grid.scr()[y];
        for (std::size_t x = 0; x < grid.cols(); ++x, ++kind) {
            const bool mapWall = *kind == check::cellKind::wall ||
                                 *kind == check::cellKind::filled || *kind == check::cellKind::odd;
            if (mapWall != (row[x] != ' ')) {
                fault("the map's walls are not the game's");
            }
        }
    }
}

void checkInMemory(std::string_view input) {
    check::source src;
    inputBytes bytes(input);
    const stage::result seen = check::look(bytes, src);
    const bool loaded = seen.what == stage::outcome::loaded;
    if (!loaded && (seen.what != stage::outcome::refused || seen.fault == nullptr)) {
        fault("neither taken nor refused");
    }
    const check::analysis a = loaded ? check::analyse(src, seen.grid) : check::analyseRefused(src);
    const check::positions at(src);
    for (const check::diagnostic& d : a.diagnostics) {
        if (!loaded && d.kind != check::severity::note) {
            fault("a refusal told with more than notes");
        }
        if (at.line(d.at) == 0 || at.column(d.at) == 0 || at.fileOffset(d.at) > bytes.size()) {
            fault("a note or warning with no place in the file");
        }
    }
    if (loaded) {
        expectMapWalls(seen.grid, a);
    }
}

// A hash of the whole input, so that an input always goes the same way.
std::uint32_t hashOf(std::string_view input) {
    std::uint32_t hash = 2166136261u;
    for (const char c : input) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return hash;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (hashOf(input) % 16 == 0 || !bigMaze(input)) {
        checkInMemory(input);
    }
    return 0;
}
