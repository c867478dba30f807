// quorvex-check's command line: the stage checker's report on the files it
// names, or on the stages of the current folder.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace check {

constexpr const char* VERSION = QUORVEX_VERSION;

// The whole command line, without the program name. Colour is used only when
// the output is a terminal and NO_COLOR is unset.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        bool outIsTerminal, bool noColourSet);

} // namespace check
