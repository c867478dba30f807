// Scripted games, measured: the main loop's pass time, the actors' pacing and
// the terminal output of a game on a pseudo-terminal, the latency of keys, of
// Escape and of the first picture of the real program, and its memory.
//
// Games on the pseudo-terminal run in a child process that plays through the
// real terminal device, watched by the probe; the parent types the keys and
// reads the terminal's other end all the time, as a terminal emulator would.
#include "console/virtual_device.h"
#include "probe.h"
#include "support/scratch_folder.h"
#include "support/stage_writer.h"
#include "support/terminal_emulator.h"
#include "term/terminal_device.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace bench;
namespace fs = std::filesystem;

constexpr char ESC = 0x1B;

struct options {
    std::string game;
    fs::path stages = "stages";
    double passSeconds = 5;
    double playSeconds = 20;
    int starts = 20;
    // Busy processes running beside the measured games, on the same cores.
    int load = 0;
    // One section alone: pass, paced, starts, stages or tmux; all when empty.
    std::string only;
};

double ms(std::int64_t ns) {
    return static_cast<double>(ns) / 1e6;
}

// A scratch folder holding the bundled stages, stage 1 replaced by stage
// `first` when that is another one.
class stageDir {
  public:
    stageDir(const fs::path& from, int first) {
        for (int n = 1; n <= 9; ++n) {
            const std::string name = support::stageName(n);
            fs::copy_file(from / name, dir / name);
        }
        if (first != 1) {
            fs::copy_file(from / support::stageName(first), dir / support::stageName(1),
                          fs::copy_options::overwrite_existing);
        }
    }

    // The maze rows of stage 1, as the file has them.
    std::vector<std::string> firstMaze() const {
        std::ifstream in(dir / support::stageName(1));
        std::string line;
        std::getline(in, line);
        std::vector<std::string> rows;
        while (std::getline(in, line)) {
            rows.push_back(line);
        }
        return rows;
    }

    const support::scratchFolder scratch{"bench"};
    const fs::path dir = scratch.path();
};

// The player: a new course every 600 ms round the compass, shots between.
struct keyPress {
    std::int64_t atMs;
    char code;
};

std::vector<keyPress> script(std::int64_t untilMs) {
    std::vector<keyPress> keys;
    for (int k = 0;; ++k) {
        const std::int64_t at = 300 + 150 * k;
        if (at >= untilMs) {
            return keys;
        }
        keys.push_back({at, k % 4 == 0 ? "dsaw"[(k / 4) % 4] : ' '});
    }
}

// The virtual console on the real clock, so that a game there keeps the pace it has on a terminal.
class realTimeDevice final : public console::virtualDevice {
  public:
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
[[noreturn]] void play(console::device& inner, bool detailed, std::time_t seed, const fs::path& dir,
                       const fs::path& reportPath) {
    if (chdir(dir.c_str()) != 0) {
        _exit(120);
    }
    const int fd = ::open(reportPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    static probeDevice* probe = new probeDevice(inner, detailed, seed);
    console::useDevice(probe);
    try {
        gameCls game(gameCls::setUpOnly);
        probe->watch(&game, fd);
        game.loop();
    } catch (const console::exitCalled&) {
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
    return in.gcount() == static_cast<std::streamsize>(sizeof r);
}

// Forks a child on a new pseudo-terminal of 80x25 in a UTF-8 xterm's setting;
// returns as fork does, with the other end in master.
pid_t forkOnTerminal(int& master) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        std::perror("forkpty");
        std::exit(1);
    }
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
    }
    return pid;
}

// A game on a pseudo-terminal of 80x25 whose other end is read all the time.
gameResult onTerminal(const fs::path& dir, bool detailed, std::time_t seed, std::int64_t playMs) {
    const fs::path reportPath = dir / "report.bin";
    fs::remove(reportPath);
    int master = -1;
    const pid_t pid = forkOnTerminal(master);
    if (pid == 0) {
        static term::terminalDevice terminal(STDIN_FILENO, STDOUT_FILENO);
        play(terminal, detailed, seed, dir, reportPath);
    }
    gameResult out;
    const std::int64_t start = monoNs();
    const std::vector<keyPress> keys = script(playMs);
    std::size_t next = 0;
    bool escapeSent = false;
    char buf[65536];
    for (;;) {
        const std::int64_t nowMs = (monoNs() - start) / 1'000'000;
        if (!escapeSent) {
            while (next < keys.size() && keys[next].atMs <= nowMs) {
                out.sentNs.push_back(monoNs());
                (void)::write(master, &keys[next].code, 1);
                ++next;
            }
            if (nowMs >= playMs) {
                (void)::write(master, &ESC, 1);
                escapeSent = true;
            }
        }
        pollfd in{master, POLLIN, 0};
        if (::poll(&in, 1, 1) <= 0) {
            continue;
        }
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0 && errno != EINTR) {
            break;
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ::close(master);
    out.reported = readReport(reportPath, out.r);
    return out;
}

// A game on the virtual console, keys scripted on its clock.
gameResult onVirtual(const fs::path& dir, std::time_t seed, std::int64_t playMs) {
    const fs::path reportPath = dir / "report.bin";
    fs::remove(reportPath);
    const pid_t pid = fork();
    if (pid == 0) {
        realTimeDevice* dev = new realTimeDevice;
        dev->install();
        for (const keyPress& k : script(playMs)) {
            dev->scriptKey(static_cast<std::int32_t>(k.atMs), k.code);
        }
        dev->scriptKey(static_cast<std::int32_t>(playMs), ESC);
        play(*dev, false, seed, dir, reportPath);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    gameResult out;
    out.reported = readReport(reportPath, out.r);
    return out;
}

// Games one after another until their play adds up to the time asked for.
struct totals {
    report r;
    int games = 0;
    std::vector<double> keyUs;
    std::int64_t keysLate = 0;
};

template <typename Run> totals playFor(double seconds, Run run) {
    totals t;
    const auto wanted = static_cast<std::int64_t>(seconds * 1e9);
    while (t.r.playNs < wanted && t.games < 100) {
        const std::int64_t leftMs = (wanted - t.r.playNs) / 1'000'000 + 50;
        gameResult g = run(static_cast<std::time_t>(1998 + t.games), leftMs);
        ++t.games;
        if (!g.reported) {
            std::fprintf(stderr, "a game ended without its report\n");
            continue;
        }
        report& a = t.r;
        const report& b = g.r;
        a.passes += b.passes;
        a.playNs += b.playNs;
        a.kbhitCalls += b.kbhitCalls;
        a.mostCallsPerKbhit = std::max(a.mostCallsPerKbhit, b.mostCallsPerKbhit);
        a.passesAllocating += b.passesAllocating;
        a.allocsInPasses += b.allocsInPasses;
        a.stageChanges += b.stageChanges;
        a.stageChangeBytes += b.stageChangeBytes;
        for (int k = 0; k < KINDS; ++k) {
            a.late[k].merge(b.late[k]);
        }
        a.writes += b.writes;
        a.writeBytes += b.writeBytes;
        a.changedPasses += b.changedPasses;
        a.changedOneWrite += b.changedOneWrite;
        a.changedMoreWrites += b.changedMoreWrites;
        a.changedNoWrite += b.changedNoWrite;
        a.unchangedWithWrite += b.unchangedWithWrite;
        a.bellPasses += b.bellPasses;
        a.bellPassWrites += b.bellPassWrites;
        a.naiveWrites += b.naiveWrites;
        a.naiveBytes += b.naiveBytes;
        a.lowerBytes += b.lowerBytes;
        a.rests += b.rests;
        a.restNs += b.restNs;
        a.cpuNs += b.cpuNs;
        a.voluntarySwitches += b.voluntarySwitches;
        a.involuntarySwitches += b.involuntarySwitches;
        const std::size_t paired = std::min<std::size_t>(g.sentNs.size(), b.keys);
        for (std::size_t i = 0; i < paired; ++i) {
            t.keyUs.push_back(static_cast<double>(b.keyNs[i] - g.sentNs[i]) / 1e3);
            t.keysLate += b.keyLate[i] ? 1 : 0;
        }
    }
    return t;
}

double quantile(std::vector<double> v, double p) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
    return v[std::min(i, v.size() - 1)];
}

// ---- The real program -------------------------------------------------------

struct startResult {
    double firstPictureMs = -1;
    double escapeMs = -1;
    long peakRssKb = 0;
};

// Every maze cell in place, the status line, one ship and five aliens on free cells.
bool firstPictureComplete(const support::terminalEmulator& s,
                          const std::vector<std::string>& maze) {
    int ships = 0;
    int aliens = 0;
    for (std::size_t r = 0; r < maze.size(); ++r) {
        for (int c = 0; c < 80; ++c) {
            const char want = c < static_cast<int>(maze[r].size()) ? maze[r][c] : ' ';
            const char32_t got = s.at(c + 1, static_cast<int>(r) + 1);
            if (got == static_cast<unsigned char>(want)) {
                continue;
            }
            if (want != ' ' || (got != U'S' && got != U'A')) {
                return false;
            }
            (got == U'S' ? ships : aliens)++;
        }
    }
    return ships == 1 && aliens == 5 &&
           s.row(static_cast<int>(maze.size()) + 1).rfind("Lives = 3; Score = 0; Stage = 1", 0) ==
               0;
}

// Starts the program, waits for its first picture, then quits it with Escape.
startResult startAndQuit(const options& o, const stageDir& stages) {
    const std::vector<std::string> maze = stages.firstMaze();
    int master = -1;
    const std::int64_t start = monoNs();
    const pid_t pid = forkOnTerminal(master);
    if (pid == 0) {
        if (chdir(stages.dir.c_str()) == 0) {
            execl(o.game.c_str(), o.game.c_str(), static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    startResult out;
    support::terminalEmulator screen(80, 25, true);
    char buf[65536];
    std::int64_t escapeAt = 0;
    for (;;) {
        const std::int64_t now = monoNs();
        if (escapeAt == 0 && now - start > 300'000'000) {
            escapeAt = monoNs();
            (void)::write(master, &ESC, 1);
        }
        pollfd in{master, POLLIN, 0};
        if (::poll(&in, 1, 1) <= 0) {
            continue;
        }
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0 && errno != EINTR) {
            break;
        }
        if (n > 0 && out.firstPictureMs < 0) {
            screen.feed(std::string_view(buf, static_cast<std::size_t>(n)));
            if (firstPictureComplete(screen, maze)) {
                out.firstPictureMs = ms(monoNs() - start);
            }
        }
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    out.escapeMs = ms(monoNs() - escapeAt);
    out.peakRssKb = usage.ru_maxrss;
    ::close(master);
    return out;
}

// ---- Printing -----------------------------------------------------------------

void heading(const char* text) {
    std::printf("\n%s\n", text);
}

void figure(const char* what, const std::string& value, const char* target) {
    std::printf("  %-52s %18s   %s\n", what, value.c_str(), target);
}

std::string fmt(const char* f, double v) {
    char text[64];
    std::snprintf(text, sizeof text, f, v);
    return text;
}

double perSecond(std::int64_t n, const report& r) {
    return static_cast<double>(n) / (static_cast<double>(r.playNs) / 1e9);
}

// A pass on the terminal follows a wake-up from a rest, and its time outside
// the rest takes in the system calls around it; one on the virtual console on
// the real clock never rests.
void passFigures(const char* what, const totals& t, const char* target) {
    const report& r = t.r;
    figure(what,
           fmt("%.0f ns/pass",
               static_cast<double>(r.playNs - r.restNs) / static_cast<double>(r.passes)),
           target);
    figure("  passes, games, seconds of play",
           fmt("%.0f", static_cast<double>(r.passes)) + ", " + std::to_string(t.games) + ", " +
               fmt("%.1f s", static_cast<double>(r.playNs) / 1e9),
           "");
}

void mainLoop(const options& o, const stageDir& stage1) {
    heading("(1) Main-loop pass, scripted stage-1 game (ship moving and firing, five aliens)");
    const totals term = playFor(o.passSeconds, [&](std::time_t seed, std::int64_t leftMs) {
        return onTerminal(stage1.dir, false, seed, leftMs);
    });
    passFigures("(a) terminal device on a pty read continuously", term,
                "rests left out; CPU: see (9)");
    figure("  read/poll calls per kbhit, mean",
           fmt("%.3f", static_cast<double>(term.r.kbhitCalls) / static_cast<double>(term.r.passes)),
           "target <= 1");
    figure("  read/poll calls in one kbhit, most", std::to_string(term.r.mostCallsPerKbhit),
           "target <= 1");
    figure("  passes that allocated (no stage change)", std::to_string(term.r.passesAllocating),
           "target 0");
    const totals virt = playFor(o.passSeconds, [&](std::time_t seed, std::int64_t leftMs) {
        return onVirtual(stage1.dir, seed, leftMs);
    });
    passFigures("(b) virtual device, never resting", virt, "");
    figure("  passes that allocated (no stage change)", std::to_string(virt.r.passesAllocating),
           "target 0");
}

void paced(const options& o, const stageDir& stage1) {
    const totals t = playFor(o.playSeconds, [&](std::time_t seed, std::int64_t leftMs) {
        return onTerminal(stage1.dir, true, seed, leftMs);
    });
    const report& r = t.r;
    heading("(2) Pacing on the real clock, pty, lateness beyond the interval (ms)");
    figure("seconds of play, games",
           fmt("%.1f s", static_cast<double>(r.playNs) / 1e9) + ", " + std::to_string(t.games), "");
    const char* names[KINDS] = {"ship (100 ms)", "bullet (50 ms)", "alien (200 ms)"};
    const double intervals[KINDS] = {100, 50, 200};
    for (int k = 0; k < KINDS; ++k) {
        const lateness& l = r.late[k];
        char text[160];
        std::snprintf(text, sizeof text, "%lld moves, p50 %d, p99 %d, max %d",
                      static_cast<long long>(l.moves), l.percentile(0.5), l.percentile(0.99),
                      l.max);
        figure(names[k], text, "target p99 <= 1, max <= 2");
        // Each move restarts the interval from its own reading, so the rate is
        // one move per interval plus the mean lateness.
        const double rate = 1000.0 / (intervals[k] + l.mean());
        const double nominal = 1000.0 / intervals[k];
        std::snprintf(text, sizeof text, "%.3f/s of %.0f/s (%+.2f %%)", rate, nominal,
                      (rate / nominal - 1) * 100);
        figure("  moves per second, per actor", text, "target within 1 %");
    }

    heading("(3) Terminal output over the same run");
    const double bytes = perSecond(r.writeBytes, r);
    const double writes = perSecond(r.writes, r);
    const double naive = perSecond(r.naiveBytes, r);
    const double lower = perSecond(r.lowerBytes, r);
    figure("bytes/s written", fmt("%.0f", bytes), "");
    figure("  naive writer (a move and glyph per console write)", fmt("%.0f", naive), "");
    figure("  lower bound (changed cells, shortest moves)", fmt("%.0f", lower), "");
    figure("  against the naive writer", fmt("%.3fx", bytes / naive), "target <= 0.25x");
    figure("  against the lower bound", fmt("%.3fx", bytes / lower), "target <= 1.2x");
    figure("write calls/s", fmt("%.1f", writes), "");
    figure("  naive writer", fmt("%.1f", perSecond(r.naiveWrites, r)), "");
    figure("  passes that changed the picture, per second",
           fmt("%.1f", perSecond(r.changedPasses, r)), "");
    figure("  changed passes with exactly one write",
           std::to_string(r.changedOneWrite) + " of " + std::to_string(r.changedPasses),
           "target all");
    figure("  changed passes with more writes / none",
           std::to_string(r.changedMoreWrites) + " / " + std::to_string(r.changedNoWrite),
           "target 0 / 0");
    figure("  unchanged passes with a write", std::to_string(r.unchangedWithWrite), "target 0");
    figure("  passes with a bell, their writes",
           std::to_string(r.bellPasses) + ", " + std::to_string(r.bellPassWrites), "");

    heading("(4) Latency");
    figure("key byte sent to its key in the queue, p50 / max",
           fmt("%.0f", quantile(t.keyUs, 0.5)) + " / " + fmt("%.0f us", quantile(t.keyUs, 1.0)),
           "");
    figure("  keys only reported by a later kbhit than read them",
           std::to_string(t.keysLate) + " of " + std::to_string(t.keyUs.size()),
           "target 0 (same pass)");
    figure("  key byte sent to its key in the queue, p99", fmt("%.0f us", quantile(t.keyUs, 0.99)),
           "target <= 1000 us");

    heading("(9) Resting between passes, over the same run (pty)");
    std::int64_t moves = 0;
    for (const lateness& l : r.late) {
        moves += l.moves;
    }
    const double wakeUps = perSecond(r.rests, r);
    const double due = perSecond(moves, r);
    const double keys = perSecond(static_cast<std::int64_t>(t.keyUs.size()), r);
    figure("CPU while playing, of one core",
           fmt("%.3f %%", 100.0 * static_cast<double>(r.cpuNs) / static_cast<double>(r.playNs)),
           "target <= 0.3 % (probe included)");
    figure("wake-ups (rests ended) per second", fmt("%.1f", wakeUps), "");
    figure("  moves that fell due per second, keys read per second",
           fmt("%.1f", due) + ", " + fmt("%.1f", keys), "");
    figure("  wake-ups beyond moves + keys", fmt("%+.1f/s", wakeUps - due - keys),
           "target <= +20/s");
    figure("  context switches per second, voluntary / not",
           fmt("%.1f", perSecond(r.voluntarySwitches, r)) + " / " +
               fmt("%.1f", perSecond(r.involuntarySwitches, r)),
           "");
    figure("  share of play spent resting",
           fmt("%.3f %%", 100.0 * static_cast<double>(r.restNs) / static_cast<double>(r.playNs)),
           "");
}

void starts(const options& o, const stageDir& stage1, const stageDir& stage9) {
    struct which {
        const char* name;
        const stageDir& dir;
        std::vector<double> first, escape;
        long rss = 0;
    } runs[] = {{"stage 1 (17x51)", stage1, {}, {}},
                {"stage 9 maze (23x79) as stage 1", stage9, {}, {}}};
    for (which& w : runs) {
        for (int i = 0; i < o.starts; ++i) {
            const startResult s = startAndQuit(o, w.dir);
            if (s.firstPictureMs >= 0) {
                w.first.push_back(s.firstPictureMs);
            }
            w.escape.push_back(s.escapeMs);
            w.rss = std::max(w.rss, s.peakRssKb);
        }
    }
    for (which& w : runs) {
        std::printf("  the real program, %s, %d starts:\n", w.name, o.starts);
        figure("start to complete first picture, p50 / max",
               fmt("%.2f", quantile(w.first, 0.5)) + " / " + fmt("%.2f ms", quantile(w.first, 1.0)),
               "target <= 20 ms (23x79)");
        figure("  starts whose picture was told complete", std::to_string(w.first.size()),
               "(an alien on the ship or on another hides one)");
        figure("lone Escape to process end, p50 / max",
               fmt("%.2f", quantile(w.escape, 0.5)) + " / " +
                   fmt("%.2f ms", quantile(w.escape, 1.0)),
               "target <= 30 + 5 ms");
    }
    heading("(6) Memory");
    for (which& w : runs) {
        figure((std::string("peak RSS, real program, ") + w.name).c_str(),
               fmt("%.2f MiB", static_cast<double>(w.rss) / 1024), "target <= 4 MiB");
    }
}

// ---- A big paste ------------------------------------------------------------------

struct pasteResult {
    // From the first byte of the paste written to the process ended after the
    // Escape that follows it, and from its last byte taken by the terminal.
    double wholeMs = -1;
    double afterLastMs = -1;
    long peakRssKb = 0;
};

// A plain reader, for comparison: raw mode, reads until it sees an Escape.
[[noreturn]] void plainReader() {
    termios raw{};
    tcgetattr(STDIN_FILENO, &raw);
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    (void)::write(STDOUT_FILENO, "ready", 5);
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0 || std::memchr(buf, ESC, static_cast<std::size_t>(n)) != nullptr) {
            _exit(0);
        }
    }
}

// Pastes `bytes` of text into the program (or the plain reader, with no
// program), as a terminal emulator hands on a paste: as fast as the
// terminal takes it, reading what the program draws meanwhile; then Escape.
pasteResult pasteAndQuit(const std::string& program, const fs::path& dir, std::size_t bytes) {
    int master = -1;
    const pid_t pid = forkOnTerminal(master);
    if (pid == 0) {
        if (program.empty()) {
            plainReader();
        }
        if (chdir(dir.c_str()) == 0) {
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    // Made after the fork, so that the game's peak memory is its own.
    std::string text;
    const std::string line = "the quick brown fox jumps over the lazy dog, 1998 wasd 8426\r";
    while (text.size() < bytes) {
        text += line;
    }
    text.resize(bytes);
    text += ESC;
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::string shown;
    char buf[65536];
    const char* ready = program.empty() ? "ready" : "Stage = 1";
    pasteResult out;
    std::int64_t start = 0;
    std::int64_t lastTaken = 0;
    std::size_t written = 0;
    for (;;) {
        if (start == 0 && shown.find(ready) != std::string::npos) {
            start = monoNs();
        }
        if (start != 0 && written < text.size()) {
            const ssize_t n = ::write(master, text.data() + written, text.size() - written);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
                if (written + 1 >= text.size() && lastTaken == 0) {
                    lastTaken = monoNs();
                }
            }
        }
        pollfd io{master, static_cast<short>(POLLIN | (written < text.size() ? POLLOUT : 0)), 0};
        if (::poll(&io, 1, 5) <= 0) {
            continue;
        }
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n < 0 && errno == EAGAIN) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        if (start == 0) {
            shown.append(buf, static_cast<std::size_t>(n));
        }
    }
    const std::int64_t end = monoNs();
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    ::close(master);
    out.wholeMs = ms(end - start);
    out.afterLastMs = ms(end - lastTaken);
    out.peakRssKb = usage.ru_maxrss;
    return out;
}

void paste(const options& o) {
    heading("(10) A paste into a game where nothing moves, then Escape (the real program, a pty)");
    // Every cell walled in on its own: nothing can move or be hit, whatever is typed.
    std::string maze = "23 79\n";
    for (int r = 0; r < 23; ++r) {
        for (int c = 0; c < 79; ++c) {
            maze += r % 2 == 1 && c % 2 == 1 ? ' ' : '#';
        }
        maze += '\n';
    }
    std::string pattern = (fs::temp_directory_path() / "quorvex_paste_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return;
    }
    const fs::path dir = pattern;
    std::ofstream(dir / "stage_1.txt") << maze;
    for (const std::size_t mb : {1, 10}) {
        const pasteResult game = pasteAndQuit(o.game, dir, mb << 20);
        const pasteResult plain = pasteAndQuit("", dir, mb << 20);
        std::printf("  %zu MB:\n", mb);
        figure("last byte taken by the terminal to the process ended",
               fmt("%.0f ms", game.afterLastMs), "target < 500 ms (10 MB)");
        figure("  the whole paste, first byte to process ended", fmt("%.0f ms", game.wholeMs), "");
        figure("  the same for a plain reader", fmt("%.0f ms", plain.wholeMs), "");
        figure("  peak RSS of the game",
               fmt("%.2f MiB", static_cast<double>(game.peakRssKb) / 1024),
               "flat: as for a start and Escape (6)");
    }
    fs::remove_all(dir);
}

// ---- From outside, in tmux ------------------------------------------------------

// Runs tmux on its own server with the arguments; returns what it printed.
std::string tmux(const std::string& socket, const std::vector<std::string>& args) {
    std::string command = "tmux -L " + socket + " -f /dev/null";
    for (const std::string& a : args) {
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

struct outsideFigures {
    std::int64_t cpuNs = 0;
    std::int64_t voluntary = 0;
    std::int64_t involuntary = 0;
};

// What a system monitor sees of a process: its CPU time and context switches.
outsideFigures lookFromOutside(pid_t pid) {
    outsideFigures f;
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    sched >> f.cpuNs;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
            f.voluntary = std::atoll(line.c_str() + line.find(':') + 1);
        } else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
            f.involuntary = std::atoll(line.c_str() + line.find(':') + 1);
        }
    }
    return f;
}

// The real program in an 80x25 tmux pane, played by the script as a player
// would type it, measured from outside over its play.
void inTmux(const options& o, const stageDir& stage1) {
    const std::string socket =
        "quorvex-bench-" + std::to_string(getpid()) + "-" + std::to_string(monoNs());
    const std::string said = tmux(
        socket, {"new-session", "-d", "-x", "80", "-y", "25", "-c", stage1.dir.string(), o.game});
    const auto pid =
        static_cast<pid_t>(std::atoi(tmux(socket, {"display", "-p", "#{pane_pid}"}).c_str()));
    if (pid <= 0) {
        std::printf("\n(8) tmux did not start the game: %s\n", said.c_str());
        return;
    }
    const auto playMs = static_cast<std::int64_t>(o.playSeconds * 1000);
    const std::vector<keyPress> keys = script(playMs);
    // The first picture is up well within the first key's time.
    const std::int64_t start = monoNs();
    const outsideFigures before = lookFromOutside(pid);
    for (const keyPress& k : keys) {
        const std::int64_t wait = k.atMs * 1'000'000 - (monoNs() - start);
        if (wait > 0) {
            usleep(static_cast<useconds_t>(wait / 1000));
        }
        tmux(socket, {"send-keys", "-l", std::string(1, k.code)});
    }
    const std::int64_t left = playMs * 1'000'000 - (monoNs() - start);
    if (left > 0) {
        usleep(static_cast<useconds_t>(left / 1000));
    }
    const outsideFigures after = lookFromOutside(pid);
    const double seconds = static_cast<double>(monoNs() - start) / 1e9;
    tmux(socket, {"send-keys", "Escape"});
    usleep(200'000);
    tmux(socket, {"kill-server"});

    heading("(8) The real program in tmux, seen from outside");
    figure("seconds of play, keys typed",
           fmt("%.1f s", seconds) + ", " + std::to_string(keys.size()),
           "a lost game ends early: see below");
    figure(
        "CPU while playing, of one core",
        fmt("%.3f %%", 100.0 * static_cast<double>(after.cpuNs - before.cpuNs) / (seconds * 1e9)),
        "target <= 0.3 %");
    figure("context switches per second, voluntary / not",
           fmt("%.1f", static_cast<double>(after.voluntary - before.voluntary) / seconds) + " / " +
               fmt("%.1f", static_cast<double>(after.involuntary - before.involuntary) / seconds),
           "");
}

// Busy processes on the same cores as the measured games, as a build beside them.
std::vector<pid_t> startLoad(int n) {
    std::vector<pid_t> pids;
    for (int i = 0; i < n; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            static volatile bool stop = false;
            while (!stop) {
            }
            _exit(0);
        }
        pids.push_back(pid);
    }
    return pids;
}

void stopLoad(const std::vector<pid_t>& pids) {
    for (const pid_t pid : pids) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

void stageChanges(const stageDir& stages) {
    // In this process, on the virtual console: the game's own stage progression, stage by stage.
    if (chdir(stages.dir.c_str()) != 0) {
        return;
    }
    console::virtualDevice dev(1);
    dev.install();
    gameCls game(gameCls::setUpOnly);
    std::string text;
    std::int64_t total = 0;
    for (int s = 2; s <= 9; ++s) {
        const std::int64_t before = calls.allocBytes;
        const std::int64_t count = calls.allocs;
        game.NextStage();
        total += calls.allocBytes - before;
        text += std::to_string(calls.allocBytes - before) + "/" +
                std::to_string(calls.allocs - count) + " ";
    }
    figure("bytes/allocations per stage change, stages 2..9", "", "");
    std::printf("    %s\n", text.c_str());
    figure("  mean bytes per stage change", fmt("%.0f", static_cast<double>(total) / 8), "");
}

} // namespace

int main(int argc, char** argv) {
    options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--game") {
            o.game = argv[i + 1];
        } else if (key == "--stages") {
            o.stages = argv[i + 1];
        } else if (key == "--play") {
            o.playSeconds = std::atof(argv[i + 1]);
        } else if (key == "--pass") {
            o.passSeconds = std::atof(argv[i + 1]);
        } else if (key == "--starts") {
            o.starts = std::atoi(argv[i + 1]);
        } else if (key == "--load") {
            o.load = std::atoi(argv[i + 1]);
        } else if (key == "--only") {
            o.only = argv[i + 1];
        }
    }
    if (o.game.empty()) {
        std::fprintf(stderr,
                     "usage: %s --game PROGRAM [--stages DIR] [--play S] [--pass S] [--starts N]"
                     " [--load N] [--only pass|paced|starts|paste|stages|tmux]\n",
                     argv[0]);
        return 2;
    }
    o.stages = fs::absolute(o.stages);
    o.game = fs::absolute(o.game).string();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const stageDir stage1(o.stages, 1);
    const stageDir stage9(o.stages, 9);
    cpu_set_t cores;
    CPU_ZERO(&cores);
    const int usable = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 0;
    std::printf("QUORVEX scripted runs on %d of %ld cores, %d busy processes beside them\n", usable,
                sysconf(_SC_NPROCESSORS_ONLN), o.load);
    const std::vector<pid_t> load = startLoad(o.load);
    const auto wanted = [&](const char* section) { return o.only.empty() || o.only == section; };
    if (wanted("pass")) {
        mainLoop(o, stage1);
    }
    if (wanted("paced")) {
        paced(o, stage1);
    }
    if (wanted("tmux")) {
        inTmux(o, stage1);
    }
    if (wanted("starts")) {
        starts(o, stage1, stage9);
    }
    if (wanted("paste")) {
        paste(o);
    }
    stopLoad(load);
    if (wanted("stages")) {
        stageChanges(stage1);
    }
    return 0;
}
