// Stage files in a scratch directory, read by the stage checker and by the
// game's own loader on the virtual console.
#pragma once

#include "check/check.h"
#include "check/command_line.h"
#include "console/virtual_device.h"
#include "game/screen.h"
#include "stage/stage_file.h"
#include "support/scratch_folder.h"
#include "support/stage_faults.h"
#include "support/stage_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace support {

namespace fs = std::filesystem;

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

struct checked {
    int status = -1;
    std::vector<std::string> out;
    std::vector<std::string> err;
};

inline checked runChecker(const std::vector<std::string>& args, bool terminal = false,
                          bool noColour = true) {
    std::ostringstream out;
    std::ostringstream err;
    checked c;
    c.status = check::run(args, out, err, terminal, noColour);
    c.out = splitLines(out.str());
    c.err = splitLines(err.str());
    return c;
}

// What the game made of its stage files: the status it ended with (-1 when
// the stage was loaded and the game went on) and the console's picture.
struct played {
    int status = -1;
    std::vector<std::string> screen;
    // The wall test of every cell, row by row, when loaded.
    std::vector<std::string> walls;
};

class scratchTest : public ::testing::Test {
  protected:
    void TearDown() override { console::useDevice(nullptr); }

    static void write(const std::string& name, const std::string& bytes) {
        support::writeFile(name, bytes);
    }

    static std::string contents(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The game at stage n: stage 1 through the playfield's constructor, a
    // later one loaded over a plain stage 1 as the game does between stages.
    played playStage(int n) {
        played p;
        dev.install();
        try {
            if (n == 1) {
                screenCls scrn;
                p.walls = walls(scrn);
            } else {
                screenCls scrn;
                scrn.stage = static_cast<std::uint16_t>(n);
                p.status = scrn.LoadStage() == 1 ? 0 : -1;
                p.walls = walls(scrn);
            }
        } catch (const console::exitCalled& e) {
            p.status = e.status;
        }
        p.screen = dev.screen();
        return p;
    }

    static std::vector<std::string> walls(const screenCls& scrn) {
        std::vector<std::string> rows;
        for (int y = 0; y < scrn.scRows; ++y) {
            std::string row;
            for (int x = 0; x < scrn.scCols; ++x) {
                row += scrn.onWall(x, y) ? '#' : ' ';
            }
            rows.push_back(row);
        }
        return rows;
    }

    console::virtualDevice dev;
    const support::scratchFolder scratch{"check"};
};

// A plain first stage for the games that go on to a later one.
inline const std::string plainStage = "3 4\n####\n#  #\n####\n";

} // namespace support
