// What the stage checker sees of a stage file: the game's own read of it,
// and where in the file each thing that read found stands, worked out by a
// pass of the checker's own over the bytes the game took.
#pragma once

#include "stage/stage_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace check {

// The lines of a file from row 0 on, as its author sees them: through the
// rows the game reads and past them, up to the end of the text. Counted,
// never kept.
struct lineTally {
    // Lines up to the last one that holds a byte, and the longest of them.
    std::size_t lines = 0;
    std::size_t longest = 0;
    // Bytes of the line the game's last row stands in that come after that
    // row's end: 0 when the rows end at a line end.
    std::size_t restOfLine = 0;
    // Whether the text ended within FILE_LIMIT bytes of the file, so that
    // every line was counted.
    bool whole = false;
    // Whether a Ctrl-Z ended the text, and the line, from 1, it cuts: 0 when
    // it stands where a line begins.
    bool ctrlZ = false;
    std::size_t ctrlZLine = 0;
};

// Where the game's reader found what it read, for notes that point into the file.
struct source {
    // The bytes of the file the game reads: up to where its last row ends.
    std::string raw;
    // The same without carriage returns: what the counts and rows are read from.
    std::string text;
    // Whether the text begins with the two counts, and what they say.
    bool counts = false;
    std::int64_t rows = 0;
    std::int64_t cols = 0;
    // Offsets in text of the two counts and of the byte after each.
    std::size_t rowsAt = 0;
    std::size_t rowsEnd = 0;
    std::size_t colsAt = 0;
    std::size_t colsEnd = 0;
    // Where row 0 begins, after the one character skipped.
    std::size_t gridAt = 0;
    // Where each row the text supplies begins; one entry per row read.
    std::vector<std::size_t> rowAt;
    // Where the last of them ends: row y holds the text up to the next row's start.
    std::size_t gridEnd = 0;
    // Whether a Ctrl-Z ended the text before the game had read all it
    // would: then it stands just after text.
    bool ctrlZ = false;
    // From gridAt on, once the counts are read.
    lineTally following;
    // The file as it was when it was opened.
    struct stat opened {};
};

// Reads the stage file `name` as the game does, and tells in `seen` where
// everything was found; then reads on past the rows to count the lines
// that follow them.
stage::result look(const char* name, source& seen);

// The same for bytes from elsewhere: `seen.opened` is left as it is.
stage::result look(stage::byteSource& bytes, source& seen);

} // namespace check
