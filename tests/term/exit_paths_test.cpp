// Every way the game can end, on a pseudo-terminal: the status and the one
// line it says, and the terminal left exactly as it was found (its settings,
// the flags and owner of the file the shell shares, the normal screen, the
// cursor shown), whatever signal, terminal or descriptors it was given.
#include "support/call_filter.h"
#include "support/pty_session.h"
#include "support/scratch_folder.h"
#include "support/stage_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

// In the program's process, before exec: no core files, which games ended by
// a fault or a signal that dumps core would leave by the dozen.
void noCoreFiles() {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

// In the program's process, before exec: the kernel refuses every pipe asked
// for with flags, as the game asks for its own, as if too many files were
// open. Plain pipes, such as the sanitizers make for their own checks, are
// made as ever.
void refusePipesWithFlags() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pipe2, 0, 3),
        // The flags' low half, all that pipe2 reads.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EMFILE),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    support::filterCalls(filter);
}

// The system call the C library makes fcntl with.
#ifdef SYS_fcntl64
constexpr unsigned FCNTL_CALL = SYS_fcntl64;
#else
constexpr unsigned FCNTL_CALL = SYS_fcntl;
#endif

// In the program's process, before exec: the kernel refuses to set the status
// flags of standard output, as a sandbox may.
void refuseOutputStatusFlags() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, FCNTL_CALL, 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, STDOUT_FILENO, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_SETFL, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    support::filterCalls(filter);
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
    // Read to its end, also what the terminal was sent while it did not read.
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
        {"no pipe for signals to wake the game: too many open files",
         nullptr,
         exits(1),
         "quorvex: cannot make the pipe through which signals wake the game: Too many open "
         "files\n",
         nullptr,
         CORRIDOR,
         QUORVEX_GAME,
         {},
         refusePipesWithFlags},
        {"the output's status flags cannot be set: operation not permitted",
         nullptr,
         exits(1),
         "quorvex: cannot set the status flags by which the game gives up on a terminal that "
         "stopped reading: Operation not permitted\n",
         nullptr,
         CORRIDOR,
         QUORVEX_GAME,
         {},
         refuseOutputStatusFlags},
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

// What the system's default does with each signal, as the game at play must
// answer it: the signals to quit end it with status 255, those the system
// ignores or that continue it leave it playing (and so does a broken pipe,
// which the game ignores), a stop stops it until fg, a fault ends it by the
// signal with no last picture; every other ends it by the signal, the terminal
// given back with the last picture first.
enum class fate { quits, playsOn, stops, fault, uncatchable, endsBy };

bool among(int sig, std::initializer_list<int> sigs) {
    return std::find(sigs.begin(), sigs.end(), sig) != sigs.end();
}

// Whether this process ignores the signal, as its children inherit.
bool ignoredHere(int sig) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigIgn:", 0) == 0) {
            return ((std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1) != 0;
        }
    }
    return false;
}

fate fateOf(int sig) {
    // Whoever started the tests may have had a signal ignored (make ignores
    // the C library's own two): the game leaves it so, but for those it sets
    // whatever it inherits.
    if (ignoredHere(sig) && !among(sig, {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT,
                                         SIGWINCH, SIGPIPE, SIGTTOU, SIGTTIN})) {
        return fate::playsOn;
    }
    struct sigaction now {};
    if (sig == SIGKILL || sigaction(sig, nullptr, &now) != 0) {
        // The C library keeps a few numbers for itself and refuses any handler for them.
        return fate::uncatchable;
    }
    if (among(sig, {SIGINT, SIGQUIT, SIGTERM, SIGHUP})) {
        return fate::quits;
    }
    if (among(sig, {SIGCHLD, SIGURG, SIGWINCH, SIGCONT, SIGPIPE})) {
        return fate::playsOn;
    }
    if (among(sig, {SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU})) {
        return fate::stops;
    }
    if (among(sig, {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})) {
        return fate::fault;
    }
    return fate::endsBy;
}

// Under AddressSanitizer its own handlers take these faults first; the game
// is to meet them as it does without.
std::pair<std::string, std::optional<std::string>> faultsLeftToTheGame() {
    const char* before = std::getenv("ASAN_OPTIONS");
    return {"ASAN_OPTIONS", (before != nullptr ? std::string(before) + ":" : std::string()) +
                                "handle_segv=0:handle_sigbus=0:handle_sigfpe=0"};
}

// Sent at play, then Escape: the game must still be there to take it.
std::function<void(session&)> sentThenEscape(int sig) {
    return [sig](session& s) {
        playing(s);
        kill(s.pid(), sig);
        s.type("\x1b");
    };
}

// Sent at play; once the game has stopped, fg, and Escape once it plays again.
std::function<void(session&)> stoppedThenBack(int sig) {
    return [sig](session& s) {
        playing(s);
        kill(s.pid(), sig);
        ASSERT_TRUE(s.waitStopped()) << strsignal(sig) << " did not stop the game";
        const std::size_t stoppedAt = s.output().size();
        s.fg();
        ASSERT_TRUE(s.waitFor("\x1b[?1049h", stoppedAt)) << "the game never took the terminal back";
        s.type("\x1b");
    };
}

TEST(ExitPaths, EverySignalTheSystemNumbersIsAnsweredAsItsDefaultActionAsks) {
    for (int sig = 1; sig <= SIGRTMAX; ++sig) {
        const std::string name = "signal " + std::to_string(sig) + " (" + strsignal(sig) + ")";
        exitCase c{name.c_str(), sent(sig), killedBy(sig), "", PLAYING};
        c.beforeExec = noCoreFiles;
        switch (fateOf(sig)) {
        case fate::quits:
            c.status = exits(255);
            break;
        case fate::playsOn:
            c.act = sentThenEscape(sig);
            c.status = exits(0);
            break;
        case fate::stops:
            c.act = stoppedThenBack(sig);
            c.status = exits(0);
            break;
        case fate::fault:
            c.last = "";
            c.env = {faultsLeftToTheGame()};
            break;
        case fate::endsBy:
            break;
        case fate::uncatchable: {
            // Nothing can give the terminal back: only the way it ends is the system's.
            launch how;
            how.argv = {QUORVEX_GAME};
            const support::scratchFolder folder("exits");
            support::writeFile(folder.path() / support::stageName(1), CORRIDOR);
            how.dir = folder.path().string();
            session s(how);
            playing(s);
            kill(s.pid(), sig);
            const std::optional<int> status = s.waitExit();
            ASSERT_TRUE(status) << name;
            EXPECT_TRUE(support::killedBy(*status, sig))
                << name << ": " << support::describe(*status);
            continue;
        }
        }
        run(c);
    }
}

// 23 rows of 79 with every free cell walled in on its own: nothing moves, an
// alien meets the ship only when placed on its cell, and a redraw is the whole
// view.
std::string walledCells() {
    const std::string wall(79, '#');
    std::string cells = "#";
    for (int i = 0; i < 39; ++i) {
        cells += " #";
    }
    std::string text = "23 79\n";
    for (int r = 0; r < 11; ++r) {
        text += wall + "\n" + cells + "\n";
    }
    return text + wall + "\n";
}

// Whether the process is held in a write, by what the kernel says it waits in.
bool inWrite(pid_t pid) {
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    return static_cast<bool>(call >> number) && number == SYS_write;
}

// At play the terminal stops reading, and the game redraws at each size
// change until its writes wait for the terminal; then the signal.
std::function<void(session&)> stalledThen(int sig) {
    return [sig](session& s) {
        ASSERT_TRUE(s.waitFor("Score = 0; Stage = 1")) << s.output();
        s.stopReading();
        int unreadBefore = -1;
        const bool stalled = s.waitUntil([&] {
            // Held in the write, with nothing more taken since the last look.
            const int unread = s.unread();
            const bool held = inWrite(s.pid()) && unread == unreadBefore;
            unreadBefore = unread;
            if (!held) {
                kill(s.pid(), SIGWINCH);
            }
            return held;
        });
        ASSERT_TRUE(stalled) << "the game's writes never waited for the terminal";
        kill(s.pid(), sig);
    };
}

// A terminal that has stopped reading keeps no signal from ending the game as
// it would anywhere else: the terminal gets back as much as it takes within a
// bounded wait, its modes first of all, and what it never read is dropped, so
// that when it reads again the leave and the last picture are what it finds.
TEST(ExitPaths, ATerminalThatStoppedReadingKeepsNoSignalFromEndingTheGameItsWay) {
    const std::string stage = walledCells();
    const char* const last = "Score = 0; Stage = 1";
    for (const int sig : {SIGUSR1, SIGALRM, SIGXCPU, SIGTERM, SIGINT, SIGABRT}) {
        exitCase c{strsignal(sig), stalledThen(sig), killedBy(sig), "", last, stage.c_str()};
        if (sig == SIGTERM || sig == SIGINT) {
            c.status = exits(255);
        }
        if (sig == SIGABRT) {
            c.last = "";
            c.beforeExec = noCoreFiles;
        }
        run(c);
    }
}

// The terminal's local modes locked as play left them, as an administrator
// can lock them: putting them back then takes no effect, though the call
// that tries it succeeds.
bool lockLocalModes(int terminal, bool on) {
    termios lock{};
    lock.c_lflag = on ? ~tcflag_t{0} : 0;
    return ioctl(terminal, TIOCSLCKTRMIOS, &lock) == 0;
}

// A terminal whose settings cannot be put back: the game says so in one line
// once the terminal is given back as far as it can be, and its status says so
// where it would otherwise be 0; a status that tells of something else, or a
// signal, stays.
TEST(ExitPaths, SettingsThatCouldNotBePutBackAreToldOfInOneLine) {
    const std::string line =
        "quorvex: the terminal could not be put back as it was found (stty sane resets its "
        "settings)\n";
    struct undoCase {
        const char* name;
        std::function<void(session&)> end;
        std::function<bool(int)> status;
    };
    const auto typing = [](std::string keys) { return [keys](session& s) { s.type(keys); }; };
    const auto sending = [](int sig) { return [sig](session& s) { kill(s.pid(), sig); }; };
    const undoCase cases[] = {
        {"Escape", typing("\x1b"), exits(1)},
        {"Ctrl+C", typing("\x03"), exits(255)},
        {"SIGUSR1", sending(SIGUSR1), killedBy(SIGUSR1)},
        {"SIGABRT, from within its handler", sending(SIGABRT), killedBy(SIGABRT)},
    };
    for (const undoCase& c : cases) {
        SCOPED_TRACE(c.name);
        const support::scratchFolder folder("exits");
        support::writeFile(folder.path() / support::stageName(1), CORRIDOR);
        launch how;
        how.argv = {QUORVEX_GAME};
        how.dir = folder.path().string();
        how.beforeExec = noCoreFiles;
        session s(how);
        playing(s);
        if (!lockLocalModes(s.terminal(), true)) {
            GTEST_SKIP() << "locking a terminal's settings is not permitted here: "
                         << strerror(errno);
        }
        c.end(s);
        const std::optional<int> status = s.waitExit();
        lockLocalModes(s.terminal(), false);
        ASSERT_TRUE(status) << "the game did not end";
        EXPECT_TRUE(c.status(*status)) << support::describe(*status);
        EXPECT_EQ(s.errors(), line);
        EXPECT_FALSE(support::sameSettings(s.settings(), s.settingsBefore()))
            << "the settings are back: the line is not true";
        EXPECT_EQ(s.statusFlags(), s.statusFlagsBefore());
        EXPECT_FALSE(s.alternateScreen());
        EXPECT_FALSE(s.cursorHidden());
    }
}

} // namespace
