#include "check/check.h"
#include "check/command_line.h"

#include <cstdlib>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    // The report goes to standard output: without it, nothing is checked or
    // rewritten unseen.
    if (::fcntl(STDOUT_FILENO, F_GETFD) < 0) {
        std::cerr << "quorvex-check: cannot write the report: standard output is closed\n";
        return check::REFUSED;
    }
    std::ios::sync_with_stdio(false);
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        return check::run(args, std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1,
                          std::getenv("NO_COLOR") != nullptr);
    } catch (const std::bad_alloc&) {
        // Memory ran out again while a file's shortage was being told.
        std::cerr << "quorvex-check: there is not enough memory" << check::OWN_SHORTAGE << '\n';
        return check::REFUSED;
    }
}
