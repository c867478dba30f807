// The real program in an 80x25 tmux pane of its own server, typed the
// player's script with `tmux send-keys`, and measured from outside as a
// system monitor sees it: its CPU time and context switches from /proc.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace bench {

struct tmuxResult {
    // Empty when the game played; else what went wrong.
    std::string failure;
    // The play measured: to the end of the script, or to the game's own end
    // if it was lost before.
    double seconds = 0;
    int keys = 0;
    bool endedEarly = false;
    std::int64_t cpuNs = 0;
    std::int64_t voluntarySwitches = 0;
    std::int64_t involuntarySwitches = 0;
};

tmuxResult playInTmux(const std::string& game, const std::filesystem::path& dir,
                      double playSeconds);

} // namespace bench
