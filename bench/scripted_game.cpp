/*
 * Plays scripted games, each in a child process, and sums up what the probe in that process saw.
 * Keys are typed by the parent on a terminal, or scheduled in the child on the virtual console;
 * the parent then waits for the child and reads the report file it left. playFor repeats this with
 * new seeds until enough play has been measured. A process for each game keeps the state of one
 * from carrying over into the next.
 */
#include "bench/scripted_game.h"

#include "bench/mono_clock.h"
#include "bench/probe_device.h"
#include "console/virtual_device.h"
#include "support/pty_session.h"
#include "term/terminal_device.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {
namespace {

namespace fs = std::filesystem;

constexpr char ESC = 0x1B;

// The virtual console on the real clock, so that a game there keeps the pace it has on a terminal.
class realTimeDevice final : public console::virtualDevice {
  public:
    // Sets the virtual clock to the milliseconds since this object was made before each reading;
    // pump does the same, so that scripted keys fall due in real time.
    std::int32_t clock() override {
        setClock(elapsed());
        return virtualDevice::clock();
    }
    void pump(console::keyQueue& keys) override {
        setClock(elapsed());
        virtualDevice::pump(keys);
    }

  private:
    std::int32_t elapsed() const {
        return static_cast<std::int32_t>((monoNs() - start) / 1'000'000);
    }
    std::int64_t start = monoNs();
};

// One game, played in this (child) process until the game or the script ends it.
[[noreturn]] void play(console::device& inner, bool detailed, std::time_t seed,
                       const fs::path& reportPath) {
    const int fd = ::open(reportPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Put in place before the game is built, so that set-up already goes through it. It is never
    // deleted, so it outlives the game whichever way the game ends.
    static probeDevice* probe = new probeDevice(inner, detailed, seed);
    console::useDevice(probe);
    try {
        gameCls game(gameCls::setUpOnly);
        probe->watch(&game, fd);
        game.loop();
    } catch (const console::exitCalled&) {
        // _exit skips the exit handlers and stdio buffers this child copied from its parent.
        _exit(0);
    }
}

struct gameResult {
    report r;
    bool reported = false;
    // When each scripted key was sent, Escape not included.
    std::vector<std::int64_t> sentNs;
};

bool readReport(const fs::path& path, report& r) {
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(&r), sizeof r);
    // A game that died early leaves a short or empty file, which must not count. The raw bytes can
    // be read back because the writer is a fork of this same program.
    return in.gcount() == static_cast<std::streamsize>(sizeof r);
}

double secondsUntil(std::int64_t ns) {
    return static_cast<double>(ns - monoNs()) / 1e9;
}

// A game on a pseudo-terminal of 80x25, in a session of its own.
gameResult onTerminal(const fs::path& dir, bool detailed, std::time_t seed, std::int64_t playMs) {
    const fs::path reportPath = dir / "report.bin";
    // An earlier game's report in the same folder would otherwise pass for this one's.
    fs::remove(reportPath);
    support::launch how;
    how.how = support::launch::start::leader;
    how.dir = dir.string();
    how.run = [&]() -> int {
        static term::terminalDevice terminal(STDIN_FILENO, STDOUT_FILENO);
        play(terminal, detailed, seed, reportPath);
    };
    gameResult out;
    const std::int64_t start = monoNs();
    support::session s(how);
    for (const keyPress& k : script(playMs)) {
        // Deadlines are reckoned from start, not from the previous key, so delays do not add up.
        s.readFor(secondsUntil(start + k.atMs * 1'000'000));
        out.sentNs.push_back(monoNs());
        s.type(std::string(1, k.code));
    }
    s.readFor(secondsUntil(start + playMs * 1'000'000));
    s.type(std::string(1, ESC));
    if (!s.waitExit(120)) {
        std::fprintf(stderr, "a game on the terminal did not end after Escape\n");
    }
    out.reported = readReport(reportPath, out.r);
    if (!out.reported) {
        std::fprintf(stderr, "a game on the terminal ended without its report: %s\n",
                     s.errors().c_str());
    }
    return out;
}

// A game on the virtual console, keys scripted on its clock.
gameResult onVirtual(const fs::path& dir, std::time_t seed, std::int64_t playMs) {
    const fs::path reportPath = dir / "report.bin";
    fs::remove(reportPath);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) {
            _exit(120);
        }
        realTimeDevice* dev = new realTimeDevice;
        dev->install();
        for (const keyPress& k : script(playMs)) {
            dev->scriptKey(static_cast<std::int32_t>(k.atMs), k.code);
        }
        dev->scriptKey(static_cast<std::int32_t>(playMs), ESC);
        play(*dev, false, seed, reportPath);
    }
    gameResult out;
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        std::perror("a game on the virtual console");
        return out;
    }
    out.reported = readReport(reportPath, out.r);
    if (!out.reported) {
        std::fprintf(stderr, "a game on the virtual console ended without its report\n");
    }
    return out;
}

} // namespace

std::vector<keyPress> script(std::int64_t untilMs) {
    std::vector<keyPress> keys;
    for (int k = 0;; ++k) {
        // One key in four steers and the others are spaces: d at 300 ms, s at 900, a at 1500, w at
        // 2100, then d again. With untilMs = 1000 there are five keys, the last at 900.
        const std::int64_t at = 300 + 150 * k;
        if (at >= untilMs) {
            return keys;
        }
        keys.push_back({at, k % 4 == 0 ? "dsaw"[(k / 4) % 4] : ' '});
    }
}

totals playFor(double seconds, where on, bool detailed, const fs::path& dir) {
    totals t;
    const auto wanted = static_cast<std::int64_t>(seconds * 1e9);
    while (t.r.count[played::playNs] < wanted && t.games < 100) {
        // What is still missing plus 50 ms: after 4 of 10 s the next game gets 6050 ms. The margin
        // helps make up for set-up, which takes script time but does not count as play.
        const std::int64_t leftMs = (wanted - t.r.count[played::playNs]) / 1'000'000 + 50;
        const auto seed = static_cast<std::time_t>(1998 + t.games);
        const gameResult g = on == where::terminal ? onTerminal(dir, detailed, seed, leftMs)
                                                   : onVirtual(dir, seed, leftMs);
        // Counted before the report is looked at, so a game that never reports uses up the 100
        // tries instead of looping for ever.
        ++t.games;
        if (!g.reported) {
            continue;
        }
        t.r.add(g.r);
        // Keys pair by position, the first sent with the first queued. The shorter list sets the
        // count, as a game that ends early queues fewer than were sent; the virtual console has no
        // sending times and adds no latencies.
        const std::size_t paired = std::min<std::size_t>(g.sentNs.size(), g.r.keys);
        for (std::size_t i = 0; i < paired; ++i) {
            t.keyUs.push_back(static_cast<double>(g.r.keyNs[i] - g.sentNs[i]) / 1e3);
            t.keysLate += g.r.keyLate[i] ? 1 : 0;
        }
    }
    return t;
}

} // namespace bench
