// Scripted games, measured: the main loop's pass, the actors' pacing, the
// terminal output, the keys and the rests of a game on a pseudo-terminal; the
// real program in tmux, at its start, at Escape and under a paste; the heap
// at stage changes; and pacing again on two cores beside busy processes.
#include "bench/figures.h"
#include "bench/sections.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using bench::options;

// The runs by name, in the order they run and print.
struct section {
    const char* name;
    void (*run)(const bench::runs&);
};
// main walks this table, so the order here is the order of the runs whatever order --only names
// them in, and usage takes its list of names from it too.
const section SECTIONS[] = {
    {"pass", bench::mainLoop},           {"play", bench::play},           {"tmux", bench::inTmux},
    {"starts", bench::starts},           {"stages", bench::stageChanges}, {"paste", bench::paste},
    {"loaded", bench::onTwoLoadedCores},
};

[[noreturn]] void usage(const char* program) {
    std::string names;
    for (const section& s : SECTIONS) {
        names += std::string(names.empty() ? "" : "|") + s.name;
    }
    std::fprintf(stderr,
                 "usage: %s --game PROGRAM [--stages DIR] [--play SECONDS] [--pass SECONDS]"
                 " [--starts N] [--only %s]\n",
                 program, names.c_str());
    std::exit(2);
}

double positive(const char* program, const char* text) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // The whole text must be a number: "5s" stops at the s and is refused. Writing !(v > 0) rather
    // than v <= 0 refuses NaN as well, which compares false with everything.
    if (end == text || *end != '\0' || !(v > 0)) {
        usage(program);
    }
    return v;
}

void sayWhere(const char* when) {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    // The cores this process may run on, which can be fewer than the number online printed beside
    // it; 0 stands for a failed query.
    const int usable = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 0;
    double load[3] = {};
    char average[64] = "unknown";
    if (getloadavg(load, 3) == 3) {
        std::snprintf(average, sizeof average, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    }
    std::printf("QUORVEX benchmarks %s on %d of %ld cores, load average %s\n", when, usable,
                sysconf(_SC_NPROCESSORS_ONLN), average);
}

} // namespace

int main(int argc, char** argv) {
    options o;
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        // Each option takes one value, so a last word with none after it is an error.
        if (i + 1 == argc) {
            usage(argv[0]);
        }
        const char* value = argv[++i];
        if (key == "--game") {
            o.game = value;
        } else if (key == "--stages") {
            o.stages = value;
        } else if (key == "--play") {
            o.playSeconds = positive(argv[0], value);
        } else if (key == "--pass") {
            o.passSeconds = positive(argv[0], value);
        } else if (key == "--starts") {
            o.starts = static_cast<int>(positive(argv[0], value));
        } else if (key == "--only") {
            only.emplace_back(value);
        } else {
            usage(argv[0]);
        }
    }
    const auto known = [](const std::string& name) {
        for (const section& s : SECTIONS) {
            if (name == s.name) {
                return true;
            }
        }
        return false;
    };
    // Names are checked before anything runs, so a misspelt one ends the program at once instead
    // of after long runs.
    for (const std::string& name : only) {
        if (!known(name)) {
            usage(argv[0]);
        }
    }
    if (o.game.empty()) {
        usage(argv[0]);
    }
    // Made absolute because the games are started in a stage folder, where a relative path would
    // point elsewhere.
    o.stages = fs::absolute(o.stages);
    o.game = fs::absolute(o.game).string();
    // Line by line even into a file or pipe, so results show as they come and little is left in
    // the buffer for a forked child to copy.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bench::stageFolder stage1(o.stages, 1);
    const bench::stageFolder largest(o.stages, 9);
    bench::figureTable table;
    const bench::runs runs{o, table, stage1, largest};
    sayWhere("begun");
    for (const section& s : SECTIONS) {
        // Without --only everything runs; a name given twice still runs its section once.
        bool wanted = only.empty();
        for (const std::string& name : only) {
            wanted = wanted || name == s.name;
        }
        if (wanted) {
            s.run(runs);
        }
    }
    std::printf("\n");
    sayWhere("ended");
    return table.complete() ? 0 : 1;
}
