// quorvex-check on one file at a time, from opening it to the last line of
// its report: a maze of 23x78, the largest maze the game plays (510x512, and
// the same size as open floor), and a 512x512 one, which the game refuses.
#include "bench/benchmark_rows.h"
#include "check/check.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A maze of corridors one cell wide, every free cell reachable: the walls
// between cells at odd coordinates are knocked down along a random walk.
std::vector<std::string> maze(int rows, int cols) {
    std::vector<std::string> grid(static_cast<std::size_t>(rows), std::string(cols, '#'));
    std::mt19937 random(1998);
    std::vector<std::pair<int, int>> path{{1, 1}};
    grid[1][1] = ' ';
    while (!path.empty()) {
        const auto [x, y] = path.back();
        std::vector<std::pair<int, int>> next;
        for (const auto& [dx, dy] : {std::pair{2, 0}, {-2, 0}, {0, 2}, {0, -2}}) {
            const int nx = x + dx;
            const int ny = y + dy;
            if (nx > 0 && ny > 0 && nx < cols - 1 && ny < rows - 1 &&
                grid[static_cast<std::size_t>(ny)][static_cast<std::size_t>(nx)] == '#') {
                next.emplace_back(nx, ny);
            }
        }
        if (next.empty()) {
            path.pop_back();
            continue;
        }
        const auto [nx, ny] = next[random() % next.size()];
        grid[static_cast<std::size_t>((y + ny) / 2)][static_cast<std::size_t>((x + nx) / 2)] = ' ';
        grid[static_cast<std::size_t>(ny)][static_cast<std::size_t>(nx)] = ' ';
        path.emplace_back(nx, ny);
    }
    return grid;
}

std::vector<std::string> openFloor(int rows, int cols) {
    std::vector<std::string> grid(static_cast<std::size_t>(rows),
                                  "#" + std::string(static_cast<std::size_t>(cols - 2), ' ') + "#");
    grid.front() = grid.back() = std::string(static_cast<std::size_t>(cols), '#');
    return grid;
}

// Output that goes nowhere, as to /dev/null but without the system calls.
class nowhere : public std::streambuf {
  protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// A scratch file of the maze, checked whole each time round.
void checkMaze(benchmark::State& state, const std::vector<std::string>& grid, bool map) {
    const fs::path file =
        fs::temp_directory_path() / ("quorvex_check_bench_" + std::to_string(getpid()) + ".txt");
    {
        std::ofstream out(file, std::ios::binary);
        out << grid.size() << ' ' << grid[0].size() << '\n';
        for (const std::string& row : grid) {
            out << row << '\n';
        }
    }
    nowhere sink;
    std::ostream out(&sink);
    check::options opts;
    opts.map = map;
    int status = 0;
    for (auto _ : state) {
        status = check::checkFile(file.string(), opts, out);
    }
    state.counters["status"] = status;
    state.counters["bytes"] = static_cast<double>(fs::file_size(file));
    fs::remove(file);
}

void Maze23x78(benchmark::State& state) {
    checkMaze(state, maze(23, 78), state.range(0) != 0);
}
BENCHMARK(Maze23x78)->Arg(0)->Arg(1)->ArgName("map")->Unit(benchmark::kMicrosecond);

void Maze510x512(benchmark::State& state) {
    checkMaze(state, maze(510, 512), state.range(0) != 0);
}
BENCHMARK(Maze510x512)->Arg(0)->Arg(1)->ArgName("map")->Unit(benchmark::kMicrosecond);

void Open510x512(benchmark::State& state) {
    checkMaze(state, openFloor(510, 512), state.range(0) != 0);
}
BENCHMARK(Open510x512)->Arg(0)->Arg(1)->ArgName("map")->Unit(benchmark::kMicrosecond);

void Maze512x512(benchmark::State& state) {
    checkMaze(state, maze(512, 512), false);
}
BENCHMARK(Maze512x512)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    using bench::figure;
    return bench::runAsFigures(argc, argv,
                               {{"Maze23x78/map:0", figure::checkSmall},
                                {"Maze23x78/map:1", figure::checkSmallMap},
                                {"Maze510x512/map:0", figure::checkLargest},
                                {"Maze510x512/map:1", figure::checkLargestMap},
                                {"Open510x512/map:0", figure::checkOpen},
                                {"Open510x512/map:1", figure::checkOpenMap},
                                {"Maze512x512", figure::checkRefused}});
}
