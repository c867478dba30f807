// The wall test and the aliens' dead-end probe, on the grid as the game keeps
// it: scr[y] holds row y as read, in storage of cols + 2 bytes. Shared by the
// game and the stage checker, so that both call the same cells blind.
#pragma once

#include <cstdint>

namespace stage {

// 0 for a free cell, 1 for a wall character, 0xFF outside the grid.
inline char wallAt(char* const* scr, std::uint16_t cols, std::uint16_t rows, int x, int y) {
    if (x < 0 || y < 0 || static_cast<std::uint16_t>(x) >= cols ||
        static_cast<std::uint16_t>(y) >= rows) {
        return static_cast<char>(0xFF);
    }
    return static_cast<unsigned char>(scr[y][x]) == 0x20 ? 0 : 1;
}

enum class probed { wall, opening, corridor };

// What one pass of the probe makes of the cell (x, y) it has stepped onto by
// (addx, addy): wall ends the probe as a dead end, a free cell beside it as an
// opening; a corridor cell sends it on.
template <class wallTest>
probed probeCell(const wallTest& onWall, int x, int y, int addx, int addy) {
    if (onWall(x, y)) {
        return probed::wall;
    }
    if (!onWall(x + addy, y + addx) || !onWall(x - addy, y - addx)) {
        return probed::opening;
    }
    return probed::corridor;
}

// 1 when the straight run from (x, y) by (addx, addy) ends in wall before any
// of its cells has a free cell beside it; 0 when it opens out.
template <class wallTest> int deadEnd(const wallTest& onWall, int x, int y, int addx, int addy) {
    for (;;) {
        x += addx;
        y += addy;
        switch (probeCell(onWall, x, y, addx, addy)) {
        case probed::wall:
            return 1;
        case probed::opening:
            return 0;
        case probed::corridor:
            break;
        }
    }
}

} // namespace stage
