// Stops and continues on a pseudo-terminal, behind a stand-in shell: Ctrl+Z
// gives the shell its terminal in cooked mode and fg puts raw mode back, the
// game clock holds while the game is stopped or hidden behind the notice and
// goes on from where it stood, a burst of stops and continues ends with the
// game running, and a game started in the background waits untouched.
#include "support/pty_session.h"
#include "support/scratch_folder.h"
#include "support/stage_writer.h"
#include "support/terminal_emulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <thread>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using support::launch;
using support::session;

bool raw(const termios& t) {
    return (t.c_lflag & (ICANON | ECHO)) == 0 && (t.c_oflag & OPOST) == 0;
}

// What the terminal shows, kept up with the session's output.
class view {
  public:
    explicit view(const session& s) : s(s) {}

    // Row r, counted from 1.
    std::string row(int r) {
        const std::string& out = s.output();
        screen.feed(std::string_view(out).substr(fed));
        fed = out.size();
        return screen.row(r);
    }

    // The stand-in's clock as its status row shows it, in tenths of a
    // second; -1 while the row shows none.
    int clock() {
        static const std::regex reading("clock ([0-9]+)\\.([0-9])");
        std::smatch m;
        const std::string status = row(12);
        if (!std::regex_search(status, m, reading)) {
            return -1;
        }
        return std::stoi(m[1]) * 10 + std::stoi(m[2]);
    }

  private:
    const session& s;
    support::terminalEmulator screen{80, 25, true};
    std::size_t fed = 0;
};

// Waits until the stand-in's clock shows at least `tenths`.
bool clockShows(session& s, view& v, int tenths) {
    return s.waitUntil([&] { return v.clock() >= tenths; });
}

bool rowShows(session& s, view& v, int r, const std::string& text) {
    return s.waitUntil([&] { return v.row(r).find(text) != std::string::npos; });
}

void expectGivenBack(const session& s, const char* when) {
    EXPECT_TRUE(support::sameSettings(s.settings(), s.settingsBefore())) << when;
    EXPECT_EQ(s.statusFlags(), s.statusFlagsBefore()) << when;
    EXPECT_FALSE(s.alternateScreen()) << when;
    EXPECT_FALSE(s.cursorHidden()) << when;
}

void quit(session& s) {
    s.type("\x1b");
    const std::optional<int> status = s.waitExit();
    ASSERT_TRUE(status) << "the game did not end";
    EXPECT_TRUE(support::exitedWith(*status, 0)) << support::describe(*status);
    expectGivenBack(s, "after Escape");
}

constexpr double HELD_SECONDS = 3;

// The clock read `heldAt` tenths just before it was held for HELD_SECONDS:
// the view drawn again shows it no more than a moment further on, and then
// it moves on.
void expectClockWentOnFrom(session& s, view& v, int heldAt, const char* after) {
    ASSERT_TRUE(s.waitUntil([&] { return v.clock() >= 0; })) << "no clock " << after;
    const int back = v.clock();
    EXPECT_GE(back, heldAt) << "the clock went back " << after;
    EXPECT_LT(back, heldAt + 10) << "the clock ran on " << after;
    EXPECT_TRUE(clockShows(s, v, back + 3)) << "the clock stands still " << after;
}

TEST(JobControl, CtrlZGivesTheShellItsTerminalCookedAndFgTakesItBackRawWithTheClockHeld) {
    const std::function<void()> parents[] = {
        [] {},
        // A parent that left Ctrl+Z ignored and blocked.
        [] {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGTSTP);
            sigprocmask(SIG_BLOCK, &set, nullptr);
            std::signal(SIGTSTP, SIG_IGN);
        },
    };
    for (const auto& parent : parents) {
        launch how;
        how.argv = {QUORVEX_TERMDEMO};
        how.beforeExec = parent;
        session s(how);
        view v(s);
        ASSERT_TRUE(s.waitFor("keys 0 last -1"));
        ASSERT_TRUE(clockShows(s, v, 5));
        const int stoppedAt = v.clock();
        s.type("\x1a");
        ASSERT_TRUE(s.waitStopped()) << "Ctrl+Z did not stop the game";
        expectGivenBack(s, "while stopped");
        s.readFor(HELD_SECONDS);
        s.fg();
        ASSERT_TRUE(s.waitUntil([&] { return s.alternateScreen() && raw(s.settings()); }))
            << "fg did not bring raw mode back";
        EXPECT_TRUE(s.cursorHidden());
        expectClockWentOnFrom(s, v, stoppedAt, "after the stop");
        s.type("q");
        EXPECT_TRUE(rowShows(s, v, 12, "keys 1 last 113")) << "a key after fg did not come";
        quit(s);
    }
}

TEST(JobControl, TheClockHoldsBehindTheSmallTerminalNoticeAndGoesOnAfter) {
    launch how;
    how.argv = {QUORVEX_TERMDEMO};
    session s(how);
    view v(s);
    ASSERT_TRUE(s.waitFor("keys 0 last -1"));
    ASSERT_TRUE(clockShows(s, v, 5));
    winsize small{};
    small.ws_col = 60;
    small.ws_row = 25;
    const std::size_t beforeNotice = s.output().size();
    const int hiddenAt = v.clock();
    // The terminal tells the foreground of the new size.
    ioctl(s.terminal(), TIOCSWINSZ, &small);
    ASSERT_TRUE(s.waitFor("QUORVEX needs a terminal of 80x12", beforeNotice));
    s.readFor(HELD_SECONDS);
    const std::size_t resumedAt = s.output().size();
    winsize large = small;
    large.ws_col = 80;
    ioctl(s.terminal(), TIOCSWINSZ, &large);
    ASSERT_TRUE(s.waitFor("QUORVEX terminal check", resumedAt));
    expectClockWentOnFrom(s, v, hiddenAt, "behind the notice");
    quit(s);
}

char processState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// Stops and continues in quick succession, as a player's Ctrl+Z and fg come
// to the game: as a shell does, each continue is sent once the shell has seen
// the stop, and each stop once it has seen the continue, the moments between
// them drawn at random. The game stops at every stop, goes on at every
// continue, and ends every burst running, raw.
TEST(JobControl, ABurstOfStopsAndContinuesEndsWithTheGameRunningRaw) {
    launch how;
    how.argv = {QUORVEX_TERMDEMO};
    how.shellTakesTerminal = false;
    session s(how);
    ASSERT_TRUE(s.waitFor("keys 0 last -1"));
    std::mt19937 gaps(13);
    const auto pause = [&] {
        std::this_thread::sleep_for(std::chrono::microseconds(gaps() % 2000));
    };
    for (int burst = 0; burst < 10; ++burst) {
        for (int pair = 0; pair < 5; ++pair) {
            kill(s.pid(), SIGTSTP);
            ASSERT_TRUE(s.waitStopped(10)) << "burst " << burst << ": the game did not stop";
            pause();
            kill(s.pid(), SIGCONT);
            ASSERT_TRUE(s.waitUntil([&] { return !s.stopped(); }, 10))
                << "burst " << burst << ": the game did not go on";
            pause();
        }
        ASSERT_TRUE(s.waitUntil(
            [&] {
                return processState(s.pid()) != 'T' && s.alternateScreen() && raw(s.settings());
            },
            10))
            << "burst " << burst << " left the game "
            << (processState(s.pid()) == 'T' ? "stopped" : "cooked");
    }
    view v(s);
    s.type("q");
    EXPECT_TRUE(rowShows(s, v, 12, "keys 1 last 113"));
    quit(s);
}

TEST(JobControl, AGameStartedInTheBackgroundWaitsUntouchedUntilFg) {
    const support::scratchFolder folder("jobs");
    support::writeStage(1, {"##########", "#        #", "# ###### #", "#        #", "##########"});
    {
        launch how;
        how.argv = {QUORVEX_GAME};
        how.dir = folder.path().string();
        how.how = launch::start::background;
        session s(how);
        ASSERT_TRUE(s.waitStopped()) << "the game did not wait for the foreground";
        s.drain();
        EXPECT_EQ(s.output(), "") << "the game drew from the background";
        EXPECT_TRUE(support::sameSettings(s.settings(), s.settingsBefore()));
        s.fg();
        EXPECT_TRUE(s.waitFor("Lives = 3; Score = 0; Stage = 1")) << s.output();
        EXPECT_TRUE(raw(s.settings()));
        quit(s);
    }
}

} // namespace
