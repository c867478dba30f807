/*
 * Starts the game in a detached tmux session, types the script at its set times and takes a
 * reading from /proc after each key. The figures are the differences between the first reading and
 * the last one that succeeded, so a game that ends early is still measured up to then. A server is
 * started for each call and killed on every way out.
 */
#include "bench/tmux_play.h"

#include "bench/mono_clock.h"
#include "bench/scripted_game.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <vector>

#include <unistd.h>

namespace bench {
namespace {

// Runs tmux on its own server with the arguments; returns what it printed.
std::string tmux(const std::string& socket, const std::vector<std::string>& args) {
    // With its own socket name and an empty configuration, neither a running tmux server nor the
    // user's settings affect the run.
    std::string command = "tmux -L " + socket + " -f /dev/null";
    for (const std::string& a : args) {
        // The quotes keep the shell from splitting paths at spaces or taking the '#' of
        // "#{pane_pid}" as a comment.
        command += " '" + a + "'";
    }
    command += " 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p) != nullptr) {
            out += buf;
        }
        pclose(p);
    }
    return out;
}

// One reading: the counters are running totals of the process, so only the difference between two
// readings tells about the play.
struct seen {
    std::int64_t atNs = 0;
    std::int64_t cpuNs = 0;
    std::int64_t voluntary = 0;
    std::int64_t involuntary = 0;
};

// What a system monitor sees of a process, or nothing once it is gone.
std::optional<seen> lookFromOutside(pid_t pid) {
    seen f;
    f.atNs = monoNs();
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    // The first field is the time spent on the CPU in nanoseconds. If the process is gone the file
    // does not open and the read fails.
    if (!(sched >> f.cpuNs)) {
        return std::nullopt;
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    int found = 0;
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
            f.voluntary = std::atoll(line.c_str() + line.find(':') + 1);
            ++found;
        } else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
            f.involuntary = std::atoll(line.c_str() + line.find(':') + 1);
            ++found;
        }
    }
    // The process can end between the two files, so a reading counts only with both switch counts
    // found.
    return found == 2 ? std::optional(f) : std::nullopt;
}

std::string commandOf(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// Waits for a point in time, not a length, so the time tmux takes for one key does not push back
// the later ones. A time already past returns at once.
void sleepUntil(std::int64_t ns) {
    const std::int64_t wait = ns - monoNs();
    if (wait > 0) {
        usleep(static_cast<useconds_t>(wait / 1000));
    }
}

} // namespace

tmuxResult playInTmux(const std::string& game, const std::filesystem::path& dir,
                      double playSeconds) {
    tmuxResult out;
    const std::string socket =
        "quorvex-bench-" + std::to_string(getpid()) + "-" + std::to_string(monoNs());
    const std::string said =
        tmux(socket, {"new-session", "-d", "-x", "80", "-y", "25", "-c", dir.string(), game});
    // If tmux prints an error instead of a number, atoi gives 0, which the checks below take as no
    // game.
    const auto pid =
        static_cast<pid_t>(std::atoi(tmux(socket, {"display", "-p", "#{pane_pid}"}).c_str()));
    // The pane's process is the game once tmux has started it in the pane.
    const std::string name = std::filesystem::path(game).filename().string().substr(0, 15);
    // Linux cuts the name in comm to 15 characters, hence the cut above. The wait is at most 200
    // times 10 ms, about 2 seconds plus the checks.
    for (int i = 0; i < 200 && pid > 0 && commandOf(pid) != name; ++i) {
        usleep(10'000);
    }
    if (pid <= 0 || commandOf(pid) != name) {
        out.failure = "tmux did not start the game: " + said;
        tmux(socket, {"kill-server"});
        return out;
    }
    const auto playMs = static_cast<std::int64_t>(playSeconds * 1000);
    // The first picture is up well within the first key's time.
    const std::int64_t start = monoNs();
    const std::optional<seen> first = lookFromOutside(pid);
    std::optional<seen> last = first;
    for (const keyPress& k : script(playMs)) {
        sleepUntil(start + k.atMs * 1'000'000);
        // With -l tmux types the character as it is and does not look it up as a key name; the
        // Escape below is sent without it because it is a name.
        tmux(socket, {"send-keys", "-l", std::string(1, k.code)});
        ++out.keys;
        // A failed look leaves the last good reading in place as the end of the measured play.
        if (const std::optional<seen> now = lookFromOutside(pid)) {
            last = now;
        } else {
            out.endedEarly = true;
            break;
        }
    }
    if (!out.endedEarly) {
        sleepUntil(start + playMs * 1'000'000);
        const std::optional<seen> now = lookFromOutside(pid);
        out.endedEarly = !now;
        last = now ? now : last;
    }
    tmux(socket, {"send-keys", "Escape"});
    // The game ends within its Escape grace; the server goes either way.
    for (int i = 0; i < 200 && lookFromOutside(pid); ++i) {
        usleep(10'000);
    }
    tmux(socket, {"kill-server"});
    // Equal times mean no reading followed the first, so there is no span to measure.
    if (!first || !last || last->atNs == first->atNs) {
        out.failure = "the game was gone before it could be measured";
        return out;
    }
    out.seconds = static_cast<double>(last->atNs - first->atNs) / 1e9;
    out.cpuNs = last->cpuNs - first->cpuNs;
    out.voluntarySwitches = last->voluntary - first->voluntary;
    out.involuntarySwitches = last->involuntary - first->involuntary;
    return out;
}

} // namespace bench
