// Whole games on the virtual console, in a scratch directory of stage files.
#pragma once

#include "console/virtual_device.h"
#include "game/game.h"
#include "support/scratch_folder.h"
#include "support/stage_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using support::writeStage;

// With this stage and the seed below, the generator's draws land, in pairs of (x, y):
// ship (10, 3); alien 0 (1, 1); alien 1 first on the wall (1, 0), then (8, 3);
// alien 2 (8, 3) again; alien 3 (3, 3); alien 4 (9, 3).
inline const std::vector<std::string> firstStage = {
    "############", //
    "#    #     #", //
    "# ## # ### #", //
    "#          #", //
    "#  ####  # #", //
    "############", //
};
// Only the low 16 bits of the calendar time seed the generator.
constexpr std::time_t seed = 3 * 65536 + 1998;

// Thrown from the key test to leave the main loop where a test wants it left.
struct stopPlaying {};

class gameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dev.install();
        // No test needs more than a few virtual minutes; a runaway game fails instead of hanging.
        dev.clockLimit = 600'000;
    }

    void TearDown() override { console::useDevice(nullptr); }

    // A fresh console for the next case of a table.
    void restart() {
        dev.bells = 0;
        dev.install();
    }

    // The glyph last drawn on cell (x, y).
    char at(int x, int y) const { return dev.row(y + 1)[static_cast<std::size_t>(x)]; }

    std::string statusLine(const gameCls& g) const {
        std::string text = dev.row(g.scrn.scRows + 1);
        return text.erase(text.find_last_not_of(' ') + 1);
    }

    // Every alien but 0 is dead, and alien 0 waits off the grid and never comes due,
    // so that it neither meets anything nor ends the stage. The picture is the bare grid again.
    void calm(gameCls& g) const {
        for (unsigned i = 0; i < g.NumOfAliens; ++i) {
            g.aliens[i].killed = 1;
        }
        g.aliens[0].killed = 0;
        g.aliens[0].x = g.aliens[0].y = -10;
        g.aliens[0].time = dev.clockLimit;
        for (int y = 0; y < g.scrn.scRows; ++y) {
            for (int x = 0; x < g.scrn.scCols; ++x) {
                console::gotoxy(x + 1, y + 1);
                console::putchar(g.scrn.onWall(x, y) ? '#' : ' ');
            }
        }
    }

    // Runs the main loop; `each` is called at every key test and stops the loop by returning false.
    void play(gameCls& g, const std::function<bool()>& each) {
        dev.onPump = [&] {
            if (!each()) {
                throw stopPlaying{};
            }
        };
        try {
            g.loop();
        } catch (const stopPlaying&) {
        }
        dev.onPump = nullptr;
    }

    // Runs the main loop until the game leaves the process; returns the exit status.
    int playToExit(gameCls& g, const std::function<void()>& each = {}) {
        dev.onPump = each;
        try {
            g.loop();
        } catch (const console::exitCalled& e) {
            dev.onPump = nullptr;
            return e.status;
        }
    }

    support::scratchFolder scratch{"game"};
    // One millisecond per clock reading: passes take time, waits end.
    console::virtualDevice dev{1};
};
