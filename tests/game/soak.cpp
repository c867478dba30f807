// Whole games, thousands of them, on the virtual console: the bundled stages
// and generated mazes of every size up to 24x79, random seeds, and keys from
// a random hand, a flood of junk or a player that aims. After every pass of
// the main loop a referee checks what must always hold; the first thing that
// does not ends the run with the game's seed and what went wrong. At the end
// it prints how many games were played and for how long on the game clock.
//
//   quorvex_soak [--games N] [--minutes M] [--seed S] [--jobs J] [--game N]
#include "console/virtual_device.h"
#include "game/game.h"
#include "support/scratch_folder.h"
#include "support/stage_writer.h"

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

// ---- Memory in use, as the game's allocations see it -----------------------

namespace {

std::size_t liveBytes = 0;

std::size_t usable(void* p) {
    return p == nullptr ? 0 : malloc_usable_size(p);
}

void* allocate(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    liveBytes += usable(p);
    return p;
}

void release(void* p) noexcept {
    liveBytes -= usable(p);
    std::free(p);
}

} // namespace

void* operator new(std::size_t n) {
    return allocate(n);
}
void* operator new[](std::size_t n) {
    return allocate(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
    return operator new(n, t);
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}

namespace {

namespace fs = std::filesystem;

constexpr int MOST_ROWS = 24;
constexpr int MOST_COLS = 79;
constexpr int SIZES = MOST_ROWS * MOST_COLS;
constexpr int BUNDLED = 9;
// No game plans more stages than this; stage n has n + 4 aliens.
constexpr int MOST_STAGES = 14;
constexpr int MOST_ALIENS = MOST_STAGES + 4;
// Games that got this far or further are counted together.
constexpr int LAST_COUNTED = 12;

struct soakFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Thrown from the pump when a game has had its time.
struct timeUp {};

// ---- Mazes ------------------------------------------------------------------

using maze = std::vector<std::string>;

// A maze of the given size in one of several styles: carved corridors with
// some loops, open halls with pillars, blind alleys off straight corridors,
// or plain noise. Edges need no wall: outside the grid is wall anyway.
maze generate(int rows, int cols, std::mt19937& rng) {
    const auto chance = [&rng](int percent) { return static_cast<int>(rng() % 100) < percent; };
    maze m(static_cast<std::size_t>(rows), std::string(static_cast<std::size_t>(cols), '#'));
    const auto open = [&m](int x, int y) { m[y][x] = ' '; };
    switch (rng() % 4) {
    case 0: { // carved from cell to cell on the odd lattice, then a few walls knocked out
        std::vector<std::pair<int, int>> stack{{0, 0}};
        open(0, 0);
        while (!stack.empty()) {
            const auto [x, y] = stack.back();
            std::array<std::pair<int, int>, 4> ways = {{{2, 0}, {-2, 0}, {0, 2}, {0, -2}}};
            std::shuffle(ways.begin(), ways.end(), rng);
            bool moved = false;
            for (const auto& [dx, dy] : ways) {
                const int nx = x + dx;
                const int ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < cols && ny < rows && m[ny][nx] == '#') {
                    open(x + dx / 2, y + dy / 2);
                    open(nx, ny);
                    stack.emplace_back(nx, ny);
                    moved = true;
                    break;
                }
            }
            if (!moved) {
                stack.pop_back();
            }
        }
        const int loops = static_cast<int>(rng() % 20);
        for (int i = 0; i < loops * rows * cols / 100; ++i) {
            open(static_cast<int>(rng() % cols), static_cast<int>(rng() % rows));
        }
        break;
    }
    case 1: { // a hall, walled round on some sides, with pillars
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < cols; ++x) {
                const bool border = (y == 0 && chance(50)) || (x == 0 && chance(50));
                if (!border && !chance(8)) {
                    open(x, y);
                }
            }
        }
        break;
    }
    case 2: { // straight corridors every other row, joined here and there, with blind alleys
        for (int y = 0; y < rows; y += 2) {
            for (int x = 0; x < cols; ++x) {
                open(x, y);
            }
        }
        for (int y = 1; y < rows; y += 2) {
            for (int x = 0; x < cols; ++x) {
                if (chance(15)) {
                    open(x, y);
                }
            }
        }
        break;
    }
    default: { // noise of any density
        const int density = 20 + static_cast<int>(rng() % 75);
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < cols; ++x) {
                if (chance(density)) {
                    open(x, y);
                }
            }
        }
        break;
    }
    }
    // Every stage needs a free cell.
    open(static_cast<int>(rng() % cols), static_cast<int>(rng() % rows));
    return m;
}

maze readMaze(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::size_t rows = 0;
    std::size_t cols = 0;
    in >> rows >> cols;
    in.ignore(1);
    maze m(rows);
    for (std::string& row : m) {
        std::getline(in, row);
    }
    return m;
}

// ---- The console -----------------------------------------------------------

// The virtual console with keys pushed straight into the queue, so that
// nothing is allocated for them while a game runs, and the last clock reading
// known without taking another.
class soakDevice final : public console::virtualDevice {
  public:
    explicit soakDevice(std::int32_t step) : virtualDevice(step) {}

    std::int32_t clock() override { return last = virtualDevice::clock(); }
    void pump(console::keyQueue& keys) override {
        for (; pendingFrom != pendingTo; ++pendingFrom) {
            const unsigned char code = pending[pendingFrom % pending.size()];
            // A full queue drops the key, as the console's does.
            escapeDropped = escapeDropped || (code == 27 && keys.full());
            keys.push(code);
        }
        virtualDevice::pump(keys);
    }
    // Typed now, read at the next key test.
    void type(int code) {
        if (pendingTo - pendingFrom < pending.size()) {
            pending[pendingTo++ % pending.size()] = static_cast<unsigned char>(code);
        }
    }

    std::int32_t last = 0;
    bool escapeDropped = false;

  private:
    std::array<unsigned char, 256> pending{};
    std::size_t pendingFrom = 0;
    std::size_t pendingTo = 0;
};

// ---- Keys --------------------------------------------------------------------

enum class hand { random, flood, player };

constexpr char DIRECTION_KEYS[] = "wasdWASD8426";

// Steers for the nearest living alien along the free cells and fires when
// one stands ahead in a clear line: a player good enough to clear stages.
class player {
  public:
    int key(const gameCls& g) {
        const screenCls& scrn = g.scrn;
        const shipCls& s = g.s;
        if ((s.addx != 0 || s.addy != 0) && alienAhead(g, s.addx, s.addy)) {
            return ' ';
        }
        // Turn to face an alien in a clear line.
        for (const auto& [dx, dy] : STEPS) {
            if (alienAhead(g, dx, dy)) {
                return keyFor(dx, dy);
            }
        }
        const int cols = scrn.scCols;
        const int cells = scrn.scRows * cols;
        if (cells > SIZES) {
            return 0;
        }
        std::fill(from.begin(), from.begin() + cells, -1);
        std::size_t head = 0;
        queue[0] = s.y * cols + s.x;
        std::size_t tail = 1;
        from[queue[0]] = queue[0];
        while (head < tail) {
            const int at = queue[head++];
            const int x = at % cols;
            const int y = at / cols;
            if (at != queue[0] && alienAt(g, x, y)) {
                return firstStep(at, cols);
            }
            for (const auto& [dx, dy] : STEPS) {
                const int next = (y + dy) * cols + x + dx;
                if (!scrn.onWall(x + dx, y + dy) && from[next] < 0) {
                    from[next] = at;
                    queue[tail++] = next;
                }
            }
        }
        return 0;
    }

  private:
    static constexpr std::pair<int, int> STEPS[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

    static bool alienAt(const gameCls& g, int x, int y) {
        for (unsigned i = 0; i < g.NumOfAliens; ++i) {
            if (!g.aliens[i].killed && g.aliens[i].x == x && g.aliens[i].y == y) {
                return true;
            }
        }
        return false;
    }

    // Whether a living alien stands along the free cells from the ship that way.
    static bool alienAhead(const gameCls& g, int dx, int dy) {
        for (int x = g.s.x + dx, y = g.s.y + dy; !g.scrn.onWall(x, y); x += dx, y += dy) {
            if (alienAt(g, x, y)) {
                return true;
            }
        }
        return false;
    }

    int firstStep(int at, int cols) const {
        while (from[at] != queue[0]) {
            at = from[at];
        }
        return keyFor(at % cols - queue[0] % cols, at / cols - queue[0] / cols);
    }

    static int keyFor(int dx, int dy) { return dx > 0 ? 'd' : dx < 0 ? 'a' : dy > 0 ? 's' : 'w'; }

    // The cell each cell was reached from, and the cells still to look from.
    std::array<int, SIZES> from{};
    std::array<int, SIZES> queue{};
};

// ---- The referee ---------------------------------------------------------------

struct gamePlan {
    std::uint32_t seed;
    std::vector<maze> stages;
    hand keys;
    std::int32_t step;
    std::int32_t limit;
    // When the player presses Escape; after the limit for a game played out.
    std::int32_t escapeAt;
};

struct outcome {
    enum { won, lost, quit, playedOut } how;
    std::int32_t clock;
    int stage;
    long passes;
};

bool isStep(int dx, int dy, bool standingToo) {
    return (dx == 0 && dy == 0)
               ? standingToo
               : (dx == 0 || dy == 0) && dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1;
}

class referee {
  public:
    referee(gameCls& g, soakDevice& dev, const gamePlan& plan)
        : g(g), dev(dev), plan(plan), rng(plan.seed) {}

    // Called at every key test: once per pass of the main loop, and in the
    // waits of the end screen.
    void pass() {
        if (ending) {
            return;
        }
        // Nothing the referee looks at is allocated: the memory count stays the game's.
        const bool lost = rowBegins(1, "Game Over ");
        if (lost || rowBegins(1, "Congradulations! ")) {
            endScreen(lost);
            return;
        }
        newlySet = g.scrn.stage != stage;
        if (newlySet) {
            newStage();
        }
        checkCounts();
        checkPlaces();
        checkPicture();
        ++passes;
        if (dev.last >= plan.limit) {
            throw timeUp{};
        }
        play();
    }

    // How the game left the process, with status.
    outcome ended(int status) {
        if (status != 0) {
            fail("left with status " + std::to_string(status));
        }
        if (!ending) {
            if (!escaped) {
                fail("ended with status 0 without its end screen or an Escape");
            }
            return {outcome::quit, dev.last, static_cast<int>(stage), passes};
        }
        const std::vector<std::string> shown = dev.screen();
        const std::vector<std::string> credits = {wonGame ? "Congradulations!" : "Game Over",
                                                  "",
                                                  "QUORVEX",
                                                  "",
                                                  "Game by: Xalbinor",
                                                  "",
                                                  "August 24, 1998"};
        if (shown != credits) {
            fail("the end screen is not the credits");
        }
        return {wonGame ? outcome::won : outcome::lost, dev.last, static_cast<int>(stage), passes};
    }

    outcome stopped() const {
        // Keys are read one a pass: a queued Escape is read within a queue's length of passes.
        if (escaped && !dev.escapeDropped && passes - escapedAt > console::KEY_QUEUE_LEN + 1) {
            fail("Escape was typed and the game went on");
        }
        return {outcome::playedOut, dev.last, static_cast<int>(stage), passes};
    }

    long passes = 0;

  private:
    [[noreturn]] void fail(const std::string& what) const {
        throw soakFault(what + " (stage " + std::to_string(g.scrn.stage) + ", clock " +
                        std::to_string(dev.last) + " ms)");
    }
    void expect(bool ok, const char* what) const {
        if (!ok) {
            fail(what);
        }
    }

    bool freeCell(int x, int y) const { return g.scrn.onWall(x, y) == 0; }

    // Whether 1-based row r of the view begins with the text.
    static bool rowBegins(int r, const char* text) {
        for (int c = 0; text[c] != '\0'; ++c) {
            if (console::view().cell(c, r - 1) != static_cast<unsigned char>(text[c])) {
                return false;
            }
        }
        return true;
    }

    std::size_t owned() const {
        std::size_t n = usable(g.aliens) + usable(g.s.bullets) + usable(g.scrn.scr);
        for (unsigned y = 0; y < g.scrn.scRows; ++y) {
            n += usable(g.scrn.scr[y]);
        }
        return n;
    }

    void newStage() {
        expect(g.scrn.stage == stage + 1, "the stage number did not go up by one");
        stage = g.scrn.stage;
        // Nothing has moved between the set-up and this key test.
        expect(g.s.numOfBullets == 0 && g.s.addx == 0 && g.s.addy == 0 && g.s.addxN == 0 &&
                   g.s.addyN == 0 && g.s.invCount == g.s.MaxInvCount,
               "the ship does not start the stage at rest, unarmed and invincible");
        expect(g.NumOfAliens <= MOST_ALIENS, "more aliens than any planned stage has");
        for (unsigned i = 0; i < g.NumOfAliens; ++i) {
            expect(!g.aliens[i].killed, "an alien starts the stage killed");
        }
        // Whatever the game holds besides its grid, ship and aliens stays the same.
        const std::size_t rest = liveBytes - owned();
        if (stage > 1) {
            expect(rest == restOfMemory, "memory in use grew from one stage to the next");
        }
        restOfMemory = rest;
        stageScore = g.s.score;
        stageBells = dev.bells;
        std::fill(killedBefore.begin(), killedBefore.end(), 0);
        const maze& m = plan.stages[stage - 1];
        expect(g.scrn.scRows == m.size() && g.scrn.scCols == m.front().size(),
               "the grid is not the stage file's");
    }

    void checkCounts() {
        const shipCls& s = g.s;
        expect(g.NumOfAliens == stage + 4, "NumOfAliens is not the stage + 4");
        expect(s.MaxBullets == stage + 2, "MaxBullets is not the stage + 2");
        expect(s.numOfBullets <= s.MaxBullets, "more bullets in flight than slots");
        expect(s.invCount <= s.MaxInvCount, "invincible for longer than it may be");
        expect(s.score >= lastScore, "the score went down");
        // Every thirtieth point is a life, every bell a life lost.
        expect(s.lives >= 1 && s.lives == 3 + s.score / 30 - dev.bells,
               "lives do not follow score and hits");
        int killed = 0;
        for (unsigned i = 0; i < g.NumOfAliens; ++i) {
            const int k = g.aliens[i].killed;
            expect(k == 0 || k == 1, "a killed flag that is neither 0 nor 1");
            expect(k >= killedBefore[i], "a killed alien came back to life");
            killedBefore[i] = static_cast<char>(k);
            killed += k;
        }
        // A hit needs a ship that was vulnerable, or became so in this pass, and
        // leaves it invincible again.
        const int hits = dev.bells - lastBells;
        expect(hits == 0 || (hits == 1 && lastInvCount <= 1 && s.invCount == s.MaxInvCount),
               "the ship was hit while invincible");
        lastBells = dev.bells;
        lastInvCount = s.invCount;
        // Each alien dies to a bullet, scoring, or on the ship, ringing the bell.
        expect(killed == (s.score - stageScore) + (dev.bells - stageBells),
               "aliens killed are not the points and hits of the stage");
        lastScore = s.score;
    }

    void checkPlaces() {
        const shipCls& s = g.s;
        expect(freeCell(s.x, s.y), "the ship is not on a free cell");
        expect(isStep(s.addx, s.addy, true) && isStep(s.addxN, s.addyN, true),
               "the ship has a direction that is no step");
        for (unsigned i = 0; i < g.NumOfAliens; ++i) {
            const alienCls& a = g.aliens[i];
            if (a.killed) {
                continue;
            }
            expect(freeCell(a.x, a.y), "a living alien is not on a free cell");
            // At most one step a pass, and never into a straight blind alley.
            const int dx = a.x - alienWas[i][0];
            const int dy = a.y - alienWas[i][1];
            if (!newlySet && (dx != 0 || dy != 0)) {
                expect(isStep(dx, dy, false), "an alien moved by more than a step");
                expect(!g.scrn.DeadEnd(alienWas[i][0], alienWas[i][1], dx, dy),
                       "an alien stepped into a blind alley");
            }
            alienWas[i][0] = a.x;
            alienWas[i][1] = a.y;
        }
        for (unsigned j = 0; j < s.numOfBullets; ++j) {
            const bulletCls& b = s.bullets[j];
            expect(freeCell(b.x, b.y), "a bullet in flight is not on a free cell");
            expect(isStep(b.addx, b.addy, false), "a bullet flies by no step");
        }
    }

    // Walls show as the stage file has them, and nothing stands outside the
    // grid. An actor's glyph shows only where such an actor is: every mover
    // erases the cell it leaves, so the only glyph left behind is that of an
    // alien the ship ran into, on the ship's cell until its next tick.
    void checkPicture() {
        std::memset(mayShow, 0, sizeof mayShow);
        const auto allow = [this](int x, int y, unsigned char what) {
            mayShow[y][x] = static_cast<unsigned char>(mayShow[y][x] | what);
        };
        allow(g.s.x, g.s.y, SHIP | ALIEN);
        for (unsigned i = 0; i < g.NumOfAliens; ++i) {
            if (!g.aliens[i].killed) {
                allow(g.aliens[i].x, g.aliens[i].y, ALIEN);
            }
        }
        for (unsigned j = 0; j < g.s.numOfBullets; ++j) {
            allow(g.s.bullets[j].x, g.s.bullets[j].y, BULLET);
        }
        const maze& m = plan.stages[stage - 1];
        const int rows = static_cast<int>(m.size());
        for (int y = 0; y < console::VIEW_ROWS; ++y) {
            for (int x = 0; x < console::VIEW_COLS; ++x) {
                const char shown = static_cast<char>(console::view().cell(x, y));
                if (y < rows && x < static_cast<int>(m[y].size())) {
                    const bool right = m[y][x] != ' ' ? shown == m[y][x]
                                       : shown == 'S' ? (mayShow[y][x] & SHIP) != 0
                                       : shown == 'A' ? (mayShow[y][x] & ALIEN) != 0
                                       : shown == '.' ? (mayShow[y][x] & BULLET) != 0
                                                      : shown == ' ';
                    if (!right) {
                        fail("cell " + std::to_string(x) + "," + std::to_string(y) + " shows '" +
                             shown + "'");
                    }
                } else if (y != rows && shown != ' ') {
                    fail("something drawn off the grid at " + std::to_string(x) + "," +
                         std::to_string(y));
                }
            }
        }
        char status[80];
        const int n = std::snprintf(status, sizeof status, "Lives = %u; Score = %u; Stage = %u",
                                    unsigned{g.s.lives}, unsigned{g.s.score}, unsigned{stage});
        expect(n > 0 && rowBegins(rows + 1, status),
               "the status line does not show lives, score and stage");
    }

    void endScreen(bool lost) {
        ending = true;
        wonGame = !lost;
        if (lost) {
            expect(g.s.lives == 0 && dev.bells == 3 + g.s.score / 30, "Game Over with lives left");
            return;
        }
        expect(g.s.lives >= 1 && g.allDead(), "won with aliens alive or no lives");
        expect(g.scrn.stage == plan.stages.size() + 1, "won before the last stage file");
    }

    // The keys of this pass, and now and then a pass that takes long.
    void play() {
        if (!escaped && dev.last >= plan.escapeAt) {
            escaped = true;
            escapedAt = passes;
            dev.type(27);
            return;
        }
        if (rng() % 200 == 0) {
            dev.advance(static_cast<std::int32_t>(rng() % 400));
        }
        if (dev.last < nextKey) {
            return;
        }
        switch (plan.keys) {
        case hand::random:
            nextKey = dev.last + static_cast<std::int32_t>(rng() % 300);
            for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n) {
                dev.type(anyKey());
            }
            break;
        case hand::flood:
            // More than the queue holds, all at once.
            nextKey = dev.last + 500 + static_cast<std::int32_t>(rng() % 3000);
            for (int n = 0; n < 100; ++n) {
                dev.type(anyKey());
            }
            break;
        case hand::player:
            nextKey = dev.last + 20 + static_cast<std::int32_t>(rng() % 60);
            if (const int k = aim.key(g)) {
                dev.type(k);
            }
            if (rng() % 10 == 0) {
                dev.type(anyKey());
            }
            break;
        }
    }

    // A direction, fire, or any other byte but Escape.
    int anyKey() {
        const unsigned pick = rng() % 10;
        if (pick < 6) {
            return DIRECTION_KEYS[rng() % (sizeof DIRECTION_KEYS - 1)];
        }
        if (pick < 8) {
            return ' ';
        }
        const int junk = static_cast<int>(rng() % 255);
        return junk >= 27 ? junk + 1 : junk;
    }

    gameCls& g;
    soakDevice& dev;
    const gamePlan& plan;
    std::mt19937 rng;
    player aim;
    unsigned stage = 0;
    int lastScore = 0;
    int stageScore = 0;
    int stageBells = 0;
    int lastBells = 0;
    unsigned lastInvCount = 0;
    std::array<char, MOST_ALIENS> killedBefore{};
    // Where each alien stood at the last pass.
    std::int16_t alienWas[MOST_ALIENS][2] = {};
    // The stage was set up in this pass.
    bool newlySet = false;
    enum : unsigned char { SHIP = 1, ALIEN = 2, BULLET = 4 };
    unsigned char mayShow[console::VIEW_ROWS][console::VIEW_COLS] = {};
    std::size_t restOfMemory = 0;
    std::int32_t nextKey = 0;
    bool escaped = false;
    long escapedAt = 0;
    bool ending = false;
    bool wonGame = false;
};

// ---- Games -----------------------------------------------------------------------

outcome playOne(const gamePlan& plan, const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        fs::remove(entry.path());
    }
    for (std::size_t i = 0; i < plan.stages.size(); ++i) {
        support::writeStage(static_cast<int>(i) + 1, plan.stages[i]);
    }
    soakDevice dev(plan.step);
    dev.install();
    dev.calendarTime = static_cast<std::time_t>(plan.seed);
    const std::size_t before = liveBytes;
    outcome result{};
    {
        gameCls g(gameCls::setUpOnly);
        referee ref(g, dev, plan);
        dev.onPump = [&ref] { ref.pass(); };
        try {
            g.loop();
        } catch (const console::exitCalled& e) {
            result = ref.ended(e.status);
        } catch (const timeUp&) {
            result = ref.stopped();
        }
        dev.onPump = nullptr;
    }
    if (liveBytes != before) {
        throw soakFault("the game left " + std::to_string(liveBytes - before) + " bytes behind");
    }
    console::useDevice(nullptr);
    return result;
}

struct options {
    long games = 300;
    long minutes = 5;
    std::uint32_t seed = 1;
    long jobs = 1;
    // Only this game, to see again one that failed.
    long only = -1;
};

options parse(int argc, char** argv) {
    options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const long value = std::strtol(argv[i + 1], nullptr, 10);
        if (name == "--games") {
            o.games = value;
        } else if (name == "--minutes") {
            o.minutes = value;
        } else if (name == "--seed") {
            o.seed = static_cast<std::uint32_t>(value);
        } else if (name == "--jobs") {
            o.jobs = std::max(1L, value);
        } else if (name == "--game") {
            o.only = value;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--games N] [--minutes M] [--seed S] [--jobs J] [--game N]\n",
                         argv[0]);
            std::exit(2);
        }
    }
    return o;
}

// Game n: one in four plays the bundled stages, from a stage that moves on
// from game to game; one in four a row of shooting galleries, one row high,
// all free and so all blind alleys, where the aliens cannot move, to get far into the stages; the
// others generated mazes, whose first stage takes the sizes up to 24x79 in a spread order, each one
// once in every 2 * SIZES games.
gamePlan planGame(long n, const options& o, const std::vector<maze>& bundled) {
    gamePlan p;
    p.seed = o.seed * 2654435761u + static_cast<std::uint32_t>(n);
    std::mt19937 rng(p.seed);
    const auto between = [&rng](int lo, int hi) {
        return lo + static_cast<int>(rng() % (hi - lo + 1));
    };
    switch (n % 4) {
    case 0:
        for (int i = 0; i < BUNDLED; ++i) {
            p.stages.push_back(bundled[static_cast<std::size_t>((n / 4 + i) % BUNDLED)]);
        }
        break;
    case 3:
        for (int i = between(1, MOST_STAGES); i > 0; --i) {
            p.stages.push_back({std::string(static_cast<std::size_t>(between(8, MOST_COLS)), ' ')});
        }
        break;
    default: {
        const long size = (n / 4 * 2 + n % 4 - 1) * 997 % SIZES;
        p.stages.push_back(generate(static_cast<int>(size / MOST_COLS) + 1,
                                    static_cast<int>(size % MOST_COLS) + 1, rng));
        for (int i = between(0, 5); i > 0; --i) {
            p.stages.push_back(generate(between(1, MOST_ROWS), between(1, MOST_COLS), rng));
        }
        break;
    }
    }
    const unsigned style = rng() % 10;
    p.keys = style < 5 ? hand::player : style < 9 ? hand::random : hand::flood;
    p.step = 1 + static_cast<std::int32_t>(rng() % 3);
    p.limit = static_cast<std::int32_t>(o.minutes * 60'000);
    p.escapeAt = rng() % 20 == 0 ? static_cast<std::int32_t>(rng() % p.limit) : INT32_MAX;
    return p;
}

// What a run of games came to; plain data, so that a worker can hand it over a pipe.
struct tally {
    long outcomes[4] = {};
    long lastStage[LAST_COUNTED + 1] = {};
    long passes = 0;
    double virtualMs = 0;
    bool failed = false;

    void add(const tally& t) {
        for (int i = 0; i < 4; ++i) {
            outcomes[i] += t.outcomes[i];
        }
        for (int i = 0; i <= LAST_COUNTED; ++i) {
            lastStage[i] += t.lastStage[i];
        }
        passes += t.passes;
        virtualMs += t.virtualMs;
        failed = failed || t.failed;
    }
};

// Plays the games from `first` on, every `stride`th, in a scratch directory of its own.
tally playGames(const options& o, long first, long stride) {
    std::vector<maze> bundled;
    for (int i = 1; i <= BUNDLED; ++i) {
        bundled.push_back(
            readMaze(fs::path(QUORVEX_SOURCE_DIR) / "stages" / support::stageName(i)));
    }
    const support::scratchFolder scratch("soak");
    tally t;
    for (long n = first; n < o.games && !t.failed; n += stride) {
        if (o.only >= 0 && n != o.only) {
            continue;
        }
        const gamePlan p = planGame(n, o, bundled);
        try {
            const outcome r = playOne(p, scratch.path());
            ++t.outcomes[r.how];
            ++t.lastStage[std::min(r.stage, LAST_COUNTED)];
            t.virtualMs += r.clock;
            t.passes += r.passes;
        } catch (const soakFault& f) {
            std::fprintf(stderr, "game %ld of seed %u (first stage %zux%zu): %s\n", n, o.seed,
                         p.stages.front().size(), p.stages.front().front().size(), f.what());
            t.failed = true;
        }
    }
    return t;
}

// The games shared out among workers, each a process of its own since the
// console is one per process.
tally playShared(const options& o) {
    std::vector<std::pair<pid_t, int>> workers;
    for (long k = 0; k < o.jobs; ++k) {
        int fds[2];
        if (pipe(fds) != 0) {
            std::perror("quorvex_soak");
            std::exit(2);
        }
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const tally t = playGames(o, k, o.jobs);
            const bool sent = write(fds[1], &t, sizeof t) == static_cast<ssize_t>(sizeof t);
            _exit(sent ? 0 : 2);
        }
        close(fds[1]);
        workers.emplace_back(pid, fds[0]);
    }
    tally all;
    for (const auto& [pid, fd] : workers) {
        tally t;
        t.failed = read(fd, &t, sizeof t) != static_cast<ssize_t>(sizeof t);
        close(fd);
        int status = 0;
        waitpid(pid, &status, 0);
        t.failed = t.failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
        all.add(t);
    }
    return all;
}

} // namespace

int main(int argc, char** argv) {
    const options o = parse(argc, argv);
    const tally t = o.jobs > 1 ? playShared(o) : playGames(o, 0, 1);
    const long* n = t.outcomes;
    std::printf("%ld games, %.1f virtual hours, %ld passes checked: %ld won, %ld lost, %ld quit, "
                "%ld played out\n",
                n[0] + n[1] + n[2] + n[3], t.virtualMs / 3.6e6, t.passes, n[outcome::won],
                n[outcome::lost], n[outcome::quit], n[outcome::playedOut]);
    std::printf("last stage reached:");
    for (int s = 1; s <= LAST_COUNTED; ++s) {
        std::printf(" %d%s: %ld", s, s == LAST_COUNTED ? "+" : "", t.lastStage[s]);
    }
    std::printf("\n");
    return t.failed ? 1 : 0;
}
