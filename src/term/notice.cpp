#include "notice.h"

#include "device.h"

#include <cstdio>

namespace console {

std::string smallTerminalNotice(int needRows, int cols, int rows, bool utf8) {
    char text[200];
    const int n = std::snprintf(text, sizeof text,
                                "QUORVEX needs a terminal of %dx%d %s this one is %dx%d.\r\n"
                                "Make it larger to play on, or press Escape to quit.",
                                VIEW_COLS, needRows, utf8 ? "\u2014" : "-", cols, rows);
    return std::string(text, static_cast<std::size_t>(n));
}

} // namespace console
