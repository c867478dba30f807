// The playfield: the maze of the current stage, read from "stage_?.txt".
//
// scr[y] holds row y of the stage file as it was read (the cells, usually the
// line feed and a terminating zero), in storage of scCols + 2 characters. A
// space is a free cell; every other byte, and everything outside the grid, is
// wall. The grid never changes during a stage: actors are only drawn over it.
#pragma once

#include "stage/probe.h"

#include <cstdint>

class screenCls {
  public:
    char** scr = nullptr;
    std::uint16_t scCols = 0;
    std::uint16_t scRows = 0;
    std::uint16_t stage = 0;

    screenCls();
    ~screenCls();
    screenCls(const screenCls&) = delete;
    screenCls& operator=(const screenCls&) = delete;

    int LoadStage();
    char* GetStageName();

    // 0 for a free cell, 1 for a wall character, 0xFF outside the grid.
    char onWall(int x, int y) const { return stage::wallAt(scr, scCols, scRows, x, y); }

    void getRndCoords(std::int16_t& x, std::int16_t& y);
    int DeadEnd(int x, int y, int addx, int addy) const;
};
