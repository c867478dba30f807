// What the stage checker finds in a file the game accepts: the warnings and
// notes with the place each points at, and per cell what the map shows.
#pragma once

#include "check/source.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace check {

// Line and column (both from 1, columns in bytes) of the bytes the reader saw,
// counted in the file itself, carriage returns and all.
class positions {
  public:
    explicit positions(const source& src);
    // The file offset of the text byte at `at`; the text's end maps to the file's.
    std::size_t fileOffset(std::size_t at) const;
    std::size_t line(std::size_t at) const;
    std::size_t column(std::size_t at) const;

  private:
    // Per carriage return, in order, the text offset of the byte after it:
    // a text byte stands as many bytes further on in the file as there are
    // entries up to its offset. Empty when text and file agree.
    std::vector<std::uint32_t> dropped;
    std::size_t textSize = 0;
    std::size_t fileSize = 0;
    std::vector<std::uint32_t> lineStarts;
};

enum class severity { warning, note };

struct diagnostic {
    // Offset in the text the reader saw.
    std::size_t at;
    severity kind;
    std::string text;
};

// What the map shows for a cell.
enum class cellKind : std::uint8_t {
    wall,
    // Wall the game makes up for a row that is short or missing.
    filled,
    // A tab, control or non-ASCII byte: wall that may look like something else.
    odd,
    free,
    // A free cell the aliens' probe turns back from.
    blind,
};

struct analysis {
    std::uint16_t rows = 0;
    std::uint16_t cols = 0;
    // The rows that follow the header as the author wrote them, and the longest.
    std::size_t lines = 0;
    std::size_t longest = 0;
    // Whether the header's counts are not those of the rows that follow.
    bool headerWrong = false;
    // The row, from 1, of the rows that follow as the author wrote them, that
    // a Ctrl-Z ends in the middle, whether the game reads that far or not;
    // 0 for none.
    std::size_t ctrlZRow = 0;
    std::vector<diagnostic> diagnostics;
    // Per cell, row by row.
    std::vector<cellKind> cells;
    // Per cell: 0 for wall, 1 for the largest part of the free cells, 2 to 9
    // for the parts cut off from it, numbered in reading order, and 10 for the
    // parts after those.
    std::vector<std::uint8_t> part;
    std::size_t warnings = 0;
};

analysis analyse(const source& src, const stage::rowTable& grid);

// For a file the game refuses: notes on what in the file made it so, the
// counts against the lines that follow and a Ctrl-Z the game met.
analysis analyseRefused(const source& src);

// The bytes as a terminal may be given them: a backslash doubled, and every
// byte that is not printable ASCII or part of a printable UTF-8 character
// written as \xHH, so that a name can neither act on a terminal nor hide
// anything in what is printed around it.
std::string printable(const std::string& bytes);

// Free cells in straight blind alleys: for each cell, whether some free
// neighbour's probe towards it says dead end. Linear in the cells.
std::vector<std::uint8_t> blindCells(const stage::rowTable& grid);

} // namespace check
