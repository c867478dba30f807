// Why the game cannot start on the terminal it was given: each reason is one
// line for standard error, and the game ends with status 1 having drawn
// nothing and read no stage.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace term {

// TERM unset, empty or "dumb": no terminal that can move the cursor.
std::optional<std::string> terminalTypeFault(const char* term);
// Descriptors the game cannot play on: no terminal, open the wrong way, or
// input and output on two terminals (only the input's modes are set).
const char* descriptorFault(int in, int out);

// One line on standard error, as "quorvex: why". Async-signal-safe.
void tell(std::string_view why);
[[noreturn]] void refuse(std::string_view why);

} // namespace term
