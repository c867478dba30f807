// The scripted runs in the order `make bench` prints them, each measuring
// and then printing its figures.
#pragma once

#include "bench/figures.h"
#include "bench/stage_folder.h"

#include <filesystem>
#include <string>

namespace bench {

struct options {
    std::string game;
    std::filesystem::path stages = "stages";
    double passSeconds = 5;
    double playSeconds = 20;
    int starts = 20;
};

struct runs {
    const options& o;
    figureTable& table;
    const stageFolder& stage1;
    // Stage 9's maze, the largest bundled, as stage 1.
    const stageFolder& largest;
};

void mainLoop(const runs& r);
void play(const runs& r);
void inTmux(const runs& r);
void starts(const runs& r);
void stageChanges(const runs& r);
void paste(const runs& r);
void onTwoLoadedCores(const runs& r);

} // namespace bench
