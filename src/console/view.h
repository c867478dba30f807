// The console's view: the rows of its text that are shown, the size every
// device shows and the stage checker measures a maze against.
#pragma once

namespace console {

// Writing into the last column moves the cursor to the next row at once, so a
// row of VIEW_COLS bytes wraps.
constexpr int VIEW_COLS = 80;
constexpr int VIEW_ROWS = 25;

} // namespace console
