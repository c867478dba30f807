// The real quorvex-check run as a program: its output, its status, and the
// terminal or the limits it is started with.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace support {

struct ran {
    // The exit status, or -1 when a signal ended it.
    int status = -1;
    int signal = 0;
    std::string out;
};

// Runs QUORVEX_CHECK with args in the current directory, on a
// pseudo-terminal of its own. `before` runs in the child just before the
// program starts. With `terminal`, its standard output and error are that
// terminal; without, standard output is a pipe.
ran runProgram(const std::vector<std::string>& args, const std::function<void()>& before = {},
               bool terminal = false);

} // namespace support
