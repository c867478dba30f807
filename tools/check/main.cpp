#include "check/check.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return check::run(args, std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1,
                      std::getenv("NO_COLOR") != nullptr);
}
