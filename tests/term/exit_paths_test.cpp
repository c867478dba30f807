// Every way the game can end, on a pseudo-terminal: the status and the one
// line it says, and the terminal left exactly as it was found (its settings,
// the flags and owner of the file the shell shares, the normal screen, the
// cursor shown), whatever signal, terminal or descriptors it was given.
#include "support/pty_session.h"
#include "support/scratch_folder.h"
#include "support/stage_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using support::launch;
using support::session;

const char* const CORRIDOR = "5 10\n##########\n#        #\n# ###### #\n#        #\n##########\n";
// The ship and every alien on the one free cell: a life is lost each time
// the ship's invincibility runs out, three in all.
const char* const ONE_CELL = "3 3\n###\n# #\n###\n";
const char* const PLAYING = "Lives = 3; Score = 0; Stage = 1";

struct exitCase {
    const char* name;
    std::function<void(session&)> act;
    std::function<bool(int)> status;
    // What standard error holds, all of it.
    std::string message;
    // Shown after the game left the screen ("" for nothing in particular);
    // null when nothing is ever drawn.
    const char* last;
    // stage_1.txt, or null for none; FIFO for a file that would hang a read.
    const char* stage = CORRIDOR;
    const char* program = QUORVEX_GAME;
    std::vector<std::pair<std::string, std::optional<std::string>>> env = {};
    std::function<void()> beforeExec = {};
    launch::start how = launch::start::foreground;
    // BEL bytes the terminal gets, when counted.
    int bells = -1;
    bool errorsOnTerminal = false;
};

const char* const FIFO = "";

void playing(session& s) {
    ASSERT_TRUE(s.waitFor(PLAYING)) << s.output();
}

std::function<void(session&)> typed(std::string keys, const char* once = PLAYING) {
    return [keys, once](session& s) {
        ASSERT_TRUE(s.waitFor(once)) << s.output();
        s.type(keys);
    };
}

std::function<void(session&)> sent(int sig) {
    return [sig](session& s) {
        playing(s);
        kill(s.pid(), sig);
    };
}

std::function<bool(int)> exits(int code) {
    return [code](int st) { return support::exitedWith(st, code); };
}

std::function<bool(int)> killedBy(int sig) {
    return [sig](int st) { return support::killedBy(st, sig); };
}

// In the program's process, before exec: descriptor fd reopened on its own
// terminal with the given access only.
std::function<void()> reopened(int fd, int access) {
    return [fd, access] {
        const int other = fd == STDIN_FILENO ? STDOUT_FILENO : STDIN_FILENO;
        const int again = ::open(ttyname(other), access);
        dup2(again, fd);
        ::close(again);
    };
}

void expectTerminalAsBefore(session& s, const std::string& name) {
    EXPECT_TRUE(support::sameSettings(s.settings(), s.settingsBefore()))
        << name << ": the terminal's settings changed";
    EXPECT_EQ(s.statusFlags(), s.statusFlagsBefore()) << name << ": file status flags changed";
    EXPECT_EQ(s.statusFlags() & (O_NONBLOCK | O_ASYNC), 0) << name;
    EXPECT_EQ(s.owner(), s.ownerBefore()) << name << ": the file's owner changed";
    EXPECT_FALSE(s.alternateScreen()) << name << ": left on the alternate screen";
    EXPECT_FALSE(s.cursorHidden()) << name << ": the cursor left hidden";
}

void run(const exitCase& c) {
    const support::scratchFolder folder("exits");
    const fs::path first = folder.path() / support::stageName(1);
    if (c.stage == FIFO) {
        ASSERT_EQ(mkfifo(first.c_str(), 0600), 0);
    } else if (c.stage != nullptr) {
        support::writeFile(first, c.stage);
    }
    launch how;
    how.argv = {c.program};
    how.dir = folder.path().string();
    how.env = c.env;
    how.beforeExec = c.beforeExec;
    how.how = c.how;
    how.errorsOnTerminal = c.errorsOnTerminal;
    session s(how);
    if (c.act) {
        c.act(s);
    }
    const std::optional<int> status = s.waitExit();
    ASSERT_TRUE(status) << c.name << ": the game did not end; it showed: " << s.output();
    EXPECT_TRUE(c.status(*status)) << c.name << ": " << support::describe(*status);
    const std::string errors = s.errors();
    EXPECT_EQ(errors, c.message) << c.name;
    expectTerminalAsBefore(s, c.name);
    if (c.last == nullptr) {
        EXPECT_EQ(s.output(), "") << c.name << ": something was drawn";
    } else {
        const std::size_t left = s.output().rfind("\x1b[?1049l");
        ASSERT_NE(left, std::string::npos) << c.name;
        EXPECT_NE(s.output().find(c.last, left), std::string::npos)
            << c.name << ": the last picture is not '" << c.last << "'";
    }
    if (c.bells >= 0) {
        EXPECT_EQ(std::count(s.output().begin(), s.output().end(), '\a'), c.bells) << c.name;
    }
}

const std::string NEEDS_CURSOR = ", and the game needs a terminal that can move the cursor\n";

TEST(ExitPaths, EveryWayOutGivesTheTerminalBackAsItWasFound) {
    const std::vector<exitCase> cases = {
        {"Escape", typed("\x1b"), exits(0), "", PLAYING},
        {"the end of a lost game, one bell a life",
         nullptr,
         exits(0),
         "",
         "August 24, 1998",
         ONE_CELL,
         QUORVEX_GAME,
         {},
         {},
         launch::start::foreground,
         3},
        {"Ctrl+C", typed("\x03"), exits(255), "", PLAYING},
        {"Ctrl+\\", typed("\x1c"), exits(255), "", PLAYING},
        {"a hang-up", sent(SIGHUP), exits(255), "", PLAYING},
        {"SIGTERM", sent(SIGTERM), exits(255), "", PLAYING},
        {"a stage refused", nullptr, exits(1), "",
         "stage_1.txt: the maze has no rows or no columns", "0 5\n"},
        {"no first stage", nullptr, exits(0), "", nullptr, nullptr},
        {"reads fail: the terminal taken for good by another process group",
         [](session& s) {
             playing(s);
             ASSERT_TRUE(s.orphan());
             s.type("x");
         },
         exits(255),
         "",
         "",
         CORRIDOR,
         QUORVEX_GAME,
         {},
         {},
         launch::start::alone},
        {"the terminal taken for good while the game was stopped",
         [](session& s) {
             playing(s);
             kill(s.pid(), SIGSTOP);
             ASSERT_TRUE(s.orphan());
             kill(s.pid(), SIGCONT);
         },
         exits(1),
         "quorvex: cannot put the terminal into raw mode\n",
         "",
         CORRIDOR,
         QUORVEX_GAME,
         {},
         {},
         launch::start::alone},
        {"Ctrl+C, with SIGINT and SIGTSTP blocked and ignored by the parent",
         typed("\x03"),
         exits(255),
         "",
         PLAYING,
         CORRIDOR,
         QUORVEX_GAME,
         {},
         [] {
             sigset_t set;
             sigemptyset(&set);
             sigaddset(&set, SIGINT);
             sigaddset(&set, SIGTSTP);
             sigprocmask(SIG_BLOCK, &set, nullptr);
             std::signal(SIGINT, SIG_IGN);
             std::signal(SIGTSTP, SIG_IGN);
         }},
        // Its message comes after the terminal is given back, not over the game.
        {"std::terminate",
         typed("!", "keys 0 last -1"),
         killedBy(SIGABRT),
         "",
         "terminate called",
         nullptr,
         QUORVEX_TERMDEMO,
         {},
         {},
         launch::start::foreground,
         -1,
         true},
        {"TERM=dumb, the stage a FIFO that no read may touch",
         nullptr,
         exits(1),
         "quorvex: TERM is dumb" + NEEDS_CURSOR,
         nullptr,
         FIFO,
         QUORVEX_GAME,
         {{"TERM", "dumb"}}},
        {"TERM unset",
         nullptr,
         exits(1),
         "quorvex: TERM is not set" + NEEDS_CURSOR,
         nullptr,
         FIFO,
         QUORVEX_GAME,
         {{"TERM", std::nullopt}}},
        {"standard input open for writing only",
         nullptr,
         exits(1),
         "quorvex: standard input is not open for reading\n",
         nullptr,
         CORRIDOR,
         QUORVEX_GAME,
         {},
         reopened(STDIN_FILENO, O_WRONLY)},
        {"standard output open for reading only",
         nullptr,
         exits(1),
         "quorvex: standard output is not open for writing\n",
         nullptr,
         CORRIDOR,
         QUORVEX_GAME,
         {},
         reopened(STDOUT_FILENO, O_RDONLY)},
        {"standard output on another terminal",
         nullptr,
         exits(1),
         "quorvex: standard input and output must be the same terminal\n",
         nullptr,
         CORRIDOR,
         QUORVEX_GAME,
         {},
         [] {
             int other = -1;
             int otherSlave = -1;
             if (openpty(&other, &otherSlave, nullptr, nullptr, nullptr) == 0) {
                 dup2(otherSlave, STDOUT_FILENO);
             }
         }},
    };
    for (const exitCase& c : cases) {
        run(c);
    }
}

// Every other signal that ends a program by default still ends the game as
// it would have, after the terminal is given back: with the last picture,
// unless it is a fault, after which the game cannot be trusted to draw.
TEST(ExitPaths, AFatalSignalEndsTheGameAsItWouldAfterTheTerminalIsGivenBack) {
    for (const int sig :
         {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGRTMIN + 2, SIGABRT}) {
        run({strsignal(sig), sent(sig), killedBy(sig), "", sig == SIGABRT ? "" : PLAYING});
    }
}

} // namespace
