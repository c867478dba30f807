// The game's refusals that give a limit, in the words a stage author reads,
// with the limits taken from the reader's own constants.
#pragma once

#include "stage/stage_file.h"

#include <string>

namespace support {

inline std::string tooManyRowsOrColumns() {
    return "the maze is too large: at most " + std::to_string(stage::MAX_ROWS) + " rows and " +
           std::to_string(stage::MAX_COLS) + " columns";
}

inline std::string tooManyCells() {
    return "the maze is too large: rows x (columns + 2) must be at most " +
           std::to_string(stage::GRID_LIMIT);
}

inline std::string fileTooLarge() {
    return "the file is too large: its counts and rows go past " +
           std::to_string(stage::FILE_LIMIT) + " bytes";
}

} // namespace support
