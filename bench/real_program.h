// The real program on a pseudo-terminal of 80x25: how soon its first picture
// is complete, how soon a lone Escape ends it, its memory, and how it takes a
// large paste.
#pragma once

#include "bench/stage_folder.h"

#include <cstddef>
#include <string>

namespace bench {

struct startResult {
    // From just before the program is started to the moment the other end
    // holds the whole maze, the status line, the ship and five aliens; -1 if never.
    double firstPictureMs = -1;
    // From a lone Escape written to the program having ended; -1 if it never did.
    double escapeMs = -1;
    long peakRssKb = 0;
};

// Starts the program in the stages' folder, waits for its first picture, then quits it with Escape.
startResult startAndQuit(const std::string& game, const stageFolder& stages);

struct pasteResult {
    // From the first byte of the paste written to the process ended after the
    // Escape that follows it, and from its last byte taken by the terminal.
    double wholeMs = -1;
    double afterLastMs = -1;
    long peakRssKb = 0;
};

// Pastes `bytes` of text and an Escape into the program (or, for an empty
// name, a plain reader: raw mode, reads until it sees the Escape) started in
// `dir`, as a terminal emulator hands on a paste: as fast as the terminal
// takes it, reading what the program draws meanwhile.
pasteResult pasteAndQuit(const std::string& program, const std::string& dir, std::size_t bytes);

} // namespace bench
