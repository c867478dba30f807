// What the terminal shows in place of the game while it is too small for it.
#pragma once

#include <string>

namespace term {

// The notice for a terminal of cols x rows that needs needRows rows of 80
// columns, as lines of at most cols columns separated by CR LF: the
// terminal never wraps it in the middle of a word.
std::string smallTerminalNotice(int needRows, int cols, int rows, bool utf8);

} // namespace term
