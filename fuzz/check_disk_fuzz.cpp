// Arbitrary bytes as a stage file on disk, the whole way: the game and the
// checker's program must take and refuse the file alike, with the same
// message, and a rewritten header must read as the counts the checker gave
// it, every other byte of the file as it was. A folder, a file or two, the
// game and two runs of the program an input: far slower than the checker's
// target from memory (check_fuzz.cpp), and so a target of its own.
#include "check/analysis.h"
#include "check/check.h"
#include "check/command_line.h"
#include "check/source.h"
#include "console/virtual_device.h"
#include "game/screen.h"
#include "stage/stage_file.h"
#include "stage_input.h"
#include "support/scratch_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "check fault: %s\n", what);
    std::abort();
}

void save(const char* name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

std::string contents(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        all.push_back(line);
    }
    return all;
}

int runChecker(const std::vector<std::string>& args, std::vector<std::string>& said) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = check::run(args, out, err, false, true);
    said = lines(out.str());
    return status;
}

// The file without its two counts, as the reader found them: the rewritten
// file, which the game plays, or the one it was made from, which it may have
// refused for its counts.
std::string withoutCounts(const char* name) {
    check::source src;
    check::look(name, src);
    if (!src.counts) {
        fault("a rewritten header without counts");
    }
    const check::positions at(src);
    const std::string bytes = contents(name);
    return bytes.substr(0, at.fileOffset(src.rowsAt)) +
           bytes.substr(at.fileOffset(src.rowsEnd - 1) + 1,
                        at.fileOffset(src.colsAt) - at.fileOffset(src.rowsEnd - 1) - 1) +
           bytes.substr(at.fileOffset(src.colsEnd - 1) + 1);
}

void checkRewrite(const std::string& file) {
    save("fix.txt", file);
    std::vector<std::string> said;
    runChecker({"--fix-header", "fix.txt"}, said);
    if (said.empty() || said[0].rfind("fix.txt: header set to ", 0) != 0) {
        if (contents("fix.txt") != file) {
            fault("a header not rewritten, but the file changed");
        }
        return;
    }
    check::source src;
    const stage::result fixed = check::look("fix.txt", src);
    if (fixed.what != stage::outcome::loaded) {
        fault("a rewritten header the game refuses");
    }
    const check::analysis a = check::analyse(src, fixed.grid);
    if (a.lines != a.rows || a.longest != a.cols) {
        fault("a rewritten header that still disagrees with its rows");
    }
    save("old.txt", file);
    if (withoutCounts("fix.txt") != withoutCounts("old.txt")) {
        fault("a rewrite changed more than the counts");
    }
}

void checkOnDisk(const std::string& file) {
    save("stage_1.txt", file);
    console::virtualDevice dev;
    dev.install();
    int gameStatus = -1;
    std::vector<std::string> walls;
    try {
        const screenCls scrn;
        for (int y = 0; y < scrn.scRows; ++y) {
            std::string row;
            for (int x = 0; x < scrn.scCols; ++x) {
                row += scrn.onWall(x, y) ? '#' : ' ';
            }
            walls.push_back(row);
        }
    } catch (const console::exitCalled& e) {
        gameStatus = e.status;
    }
    const std::vector<std::string> shown = dev.screen();
    console::useDevice(nullptr);

    std::vector<std::string> said;
    const int status = runChecker({"--map", "stage_1.txt"}, said);
    if (gameStatus != -1) {
        const std::string message = shown.size() == 1 && shown[0] == "Trouble reading file"
                                        ? "stage_1.txt: " + shown[0]
                                    : shown.size() == 1 ? shown[0]
                                                        : "";
        if (gameStatus != 1 || status != 1 || said.empty() || said[0] != message) {
            fault("the game and the checker refuse the file differently");
        }
        // After the game's line, only notes on what in the file made it so.
        for (std::size_t i = 1; i < said.size(); ++i) {
            unsigned line = 0;
            unsigned column = 0;
            int used = 0;
            if (std::sscanf(said[i].c_str(), "stage_1.txt:%u:%u: note: %n", &line, &column,
                            &used) != 2 ||
                used == 0) {
                fault("a refusal told with more than notes");
            }
        }
        return;
    }
    if (status != 0 && status != 2) {
        fault("the checker refuses a file the game plays");
    }
    if (said.size() < walls.size()) {
        fault("no map");
    }
    for (std::size_t y = 0; y < walls.size(); ++y) {
        std::string row = said[said.size() - walls.size() + y];
        for (char& c : row) {
            c = c == '#' || c == '~' || c == '?' ? '#' : ' ';
        }
        if (row != walls[y]) {
            fault("the map's walls are not the game's");
        }
    }
    checkRewrite(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A folder an input, left at once: the fuzzer's own paths are relative
    // to where it was started.
    const support::scratchFolder scratch("check_disk");
    checkOnDisk(stageFileFrom(std::string_view(reinterpret_cast<const char*>(data), size)));
    return 0;
}
