#include "support/pty_session.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace support {
namespace {

// What the shell tells the test, one record a write.
struct event {
    char kind; // 'P' the program's pid, 'H' the holder's, 'S' stopped, 'C' continued, 'X' ended
    int value;
};

// Written on the terminal to know that everything written before it has been read.
constexpr std::string_view END_MARK = "\x1b_read up to here\x1b\\";

[[noreturn]] void fail(const char* what) {
    std::perror(what);
    std::abort();
}

void tell(int fd, char kind, int value) {
    const event e{kind, value};
    if (::write(fd, &e, sizeof e) != static_cast<ssize_t>(sizeof e)) {
        fail("telling the test what became of the program");
    }
}

void setFlag(int fd, int flag) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | flag);
}

// The signals a shell keeps away from itself, and that its programs get back.
constexpr int SHELL_IGNORES[] = {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT};

void setAll(void (*disposition)(int)) {
    for (const int sig : SHELL_IGNORES) {
        std::signal(sig, disposition);
    }
}

// The descriptors the program is given: where its three standard ones go.
struct wiring {
    int slave;
    int errWrite;
    // -1 for standard output on the terminal.
    int outWrite;
};

[[noreturn]] void execProgram(const launch& how, const wiring& w) {
    dup2(w.slave, STDIN_FILENO);
    dup2(w.outWrite >= 0 ? w.outWrite : w.slave, STDOUT_FILENO);
    dup2(how.errorsOnTerminal ? w.slave : w.errWrite, STDERR_FILENO);
    if (w.slave > STDERR_FILENO) {
        ::close(w.slave);
    }
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    for (const auto& [name, value] : how.env) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    if (!how.dir.empty() && chdir(how.dir.c_str()) != 0) {
        _exit(126);
    }
    if (how.beforeExec) {
        how.beforeExec();
    }
    if (how.argv.empty()) {
        _exit(how.run ? how.run() : 127);
    }
    std::vector<char*> args;
    for (const std::string& a : how.argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

// Tells the test of each stop, continue and end of the program it sees.
// True once the program has ended.
bool tellChanges(const launch& how, pid_t program, int slave, int events) {
    for (;;) {
        int status = 0;
        const pid_t got = waitpid(program, &status, WNOHANG | WUNTRACED | WCONTINUED);
        if (got != program) {
            return false;
        }
        if (WIFSTOPPED(status)) {
            if (how.shellTakesTerminal) {
                tcsetpgrp(slave, getpgrp());
            }
            tell(events, 'S', WSTOPSIG(status));
        } else if (WIFCONTINUED(status)) {
            tell(events, 'C', 0);
        } else {
            tell(events, 'X', status);
            return true;
        }
    }
}

// The stand-in shell: the program in a process group of its own, given the
// terminal unless started in the background, taken back when it stops. It
// sleeps until the test tells it something or the program changes state.
[[noreturn]] void runShell(const launch& how, const wiring& w, int events, int commands) {
    setsid();
    ioctl(w.slave, TIOCSCTTY, 0);
    setAll(SIG_IGN);
    sigset_t children;
    sigset_t mask;
    sigemptyset(&children);
    sigaddset(&children, SIGCHLD);
    // Blocked before the program exists, so that no change of its goes unseen.
    sigprocmask(SIG_BLOCK, &children, &mask);
    const int changes = signalfd(-1, &children, SFD_CLOEXEC);
    int go[2];
    if (changes < 0 || pipe2(go, O_CLOEXEC) != 0) {
        _exit(125);
    }
    const pid_t program = fork();
    if (program == 0) {
        setpgid(0, 0);
        setAll(SIG_DFL);
        sigprocmask(SIG_SETMASK, &mask, nullptr);
        char byte;
        // The foreground is the program's before it runs.
        if (::read(go[0], &byte, 1) != 1) {
            _exit(125);
        }
        execProgram(how, w);
    }
    setpgid(program, program);
    if (how.how == launch::start::foreground) {
        tcsetpgrp(w.slave, program);
    }
    if (::write(go[1], "x", 1) != 1) {
        fail("letting the program run");
    }
    tell(events, 'P', program);
    for (;;) {
        pollfd fds[2] = {{commands, POLLIN, 0}, {changes, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            continue;
        }
        if (fds[0].revents != 0) {
            char c = 0;
            if (::read(commands, &c, 1) <= 0) {
                kill(-program, SIGKILL);
                _exit(0);
            }
            if (c == 'f') {
                tcsetpgrp(w.slave, program);
            }
            kill(-program, SIGCONT);
        }
        if (fds[1].revents != 0) {
            signalfd_siginfo info{};
            const ssize_t taken = ::read(changes, &info, sizeof info);
            (void)taken;
        }
        if (tellChanges(how, program, w.slave, events)) {
            _exit(0);
        }
    }
}

// A program leading its own session. Started alone, a holder process in
// another group of that session waits to take the terminal from it.
[[noreturn]] void runLeader(const launch& how, const wiring& w, int events) {
    setsid();
    ioctl(w.slave, TIOCSCTTY, 0);
    if (how.how == launch::start::alone) {
        // Blocked before the holder exists, so that the signal to take the terminal never kills it.
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        sigprocmask(SIG_BLOCK, &usr1, nullptr);
        const pid_t holder = fork();
        if (holder == 0) {
            setpgid(0, 0);
            std::signal(SIGTTOU, SIG_IGN);
            int sig = 0;
            sigwait(&usr1, &sig);
            tcsetpgrp(w.slave, getpgrp());
            for (;;) {
                pause();
            }
        }
        tell(events, 'H', holder);
        sigprocmask(SIG_UNBLOCK, &usr1, nullptr);
    }
    execProgram(how, w);
}

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Reads what a non-blocking descriptor holds; false once it has reached its end.
bool readAll(int fd, std::string& into) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, static_cast<std::size_t>(n));
        } else {
            return n < 0;
        }
    }
}

void closeAtEnd(int& fd, std::string& into) {
    if (fd >= 0 && !readAll(fd, into)) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

std::string describe(int status) {
    if (WIFEXITED(status)) {
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return std::string("killed by ") + strsignal(WTERMSIG(status));
    }
    return "wait status " + std::to_string(status);
}

bool exitedWith(int status, int code) {
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

bool killedBy(int status, int sig) {
    return WIFSIGNALED(status) && WTERMSIG(status) == sig;
}

bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

session::session(const launch& how)
    : ownChild(how.how == launch::start::leader || how.how == launch::start::alone) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(how.cols);
    size.ws_row = static_cast<unsigned short>(how.rows);
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        fail("openpty");
    }
    int err[2];
    int ev[2];
    int cmd[2];
    int out[2] = {-1, -1};
    if (pipe2(err, O_CLOEXEC) != 0 || pipe2(ev, O_CLOEXEC) != 0 || pipe2(cmd, O_CLOEXEC) != 0 ||
        (!how.outputOnTerminal && pipe2(out, O_CLOEXEC) != 0)) {
        fail("pipe");
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    tcgetattr(slave, &before);
    flagsBefore = fcntl(slave, F_GETFL);
    ownerAtStart = fcntl(slave, F_GETOWN);
    const wiring w{slave, err[1], out[1]};
    const pid_t child = fork();
    if (child < 0) {
        fail("fork");
    }
    if (child == 0) {
        for (const int fd : {master, err[0], ev[0], cmd[1], out[0]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        if (ownChild) {
            runLeader(how, w, ev[1]);
        }
        runShell(how, w, ev[1], cmd[0]);
    }
    for (const int fd : {err[1], ev[1], cmd[0], out[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    errRead = err[0];
    outRead = out[0];
    events = ev[0];
    commands = cmd[1];
    setFlag(master, O_NONBLOCK);
    setFlag(errRead, O_NONBLOCK);
    setFlag(events, O_NONBLOCK);
    if (outRead >= 0) {
        setFlag(outRead, O_NONBLOCK);
    }
    bool started = true;
    if (ownChild) {
        program = child;
        ending = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
        if (ending < 0) {
            fail("pidfd_open");
        }
        if (how.how == launch::start::alone) {
            // The holder's pid comes first; the program is then the child itself.
            started = waitUntil([this] { return holder != -1; });
        }
    } else {
        shell = child;
        started = waitUntil([this] { return program != -1; });
    }
    if (!started) {
        std::fprintf(stderr, "the stand-in shell or holder never said it had started\n");
        std::abort();
    }
}

session::~session() {
    if (program > 0 && !status) {
        kill(ownChild ? program : -program, SIGKILL);
    }
    // The holder is the program's child, not this process's: it is not waited for.
    if (holder > 0) {
        kill(holder, SIGKILL);
    }
    ::close(commands);
    if (shell > 0) {
        waitpid(shell, nullptr, 0);
    }
    if (ownChild && !status) {
        waitpid(program, nullptr, 0);
    }
    for (const int fd : {master, slave, errRead, outRead, events, ending}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void session::type(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(master, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The terminal's input is full until the program reads.
            pump(5, true);
        } else {
            fail("typing on the terminal");
        }
    }
}

void session::pump(int timeoutMs, bool toType) {
    // A terminal that is not read is watched only for room to type into.
    const short masterEvents = static_cast<short>((reading ? POLLIN : 0) | (toType ? POLLOUT : 0));
    pollfd fds[5] = {{masterEvents != 0 ? master : -1, masterEvents, 0},
                     {errRead, POLLIN, 0},
                     {events, POLLIN, 0},
                     {outRead, POLLIN, 0},
                     {ending, POLLIN, 0}};
    // A descriptor of -1 is passed over.
    if (poll(fds, 5, timeoutMs) <= 0) {
        return;
    }
    if ((fds[0].revents & POLLIN) != 0) {
        readAll(master, shown);
    }
    if (fds[1].revents != 0) {
        closeAtEnd(errRead, errText);
    }
    if (fds[3].revents != 0) {
        closeAtEnd(outRead, shown);
    }
    if (fds[2].revents != 0) {
        readEvents();
    }
    if (fds[4].revents != 0) {
        reap();
    }
}

void session::readEvents() {
    for (;;) {
        event e{};
        const ssize_t n = ::read(events, &e, sizeof e);
        if (n == 0) {
            ::close(events);
            events = -1;
        }
        if (n != static_cast<ssize_t>(sizeof e)) {
            return;
        }
        switch (e.kind) {
        case 'P':
            program = e.value;
            break;
        case 'H':
            holder = e.value;
            break;
        case 'S':
            isStopped = true;
            break;
        case 'C':
            isStopped = false;
            break;
        case 'X':
            status = e.value;
            break;
        }
    }
}

// The program, this process's own child, has ended.
void session::reap() {
    int st = 0;
    if (wait4(program, &st, WNOHANG, &used) == program) {
        status = st;
        ::close(ending);
        ending = -1;
    }
}

bool session::waitUntil(const std::function<bool()>& done, double seconds) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        const double left = seconds - secondsSince(start);
        if (left <= 0) {
            return false;
        }
        // Conditions that no descriptor tells of are looked at every few milliseconds.
        pump(static_cast<int>(std::ceil(std::min(left, 0.005) * 1000)));
    }
    return true;
}

bool session::waitFor(std::string_view text, std::size_t from, double seconds) {
    return waitUntil(
        [&] { return shown.size() > from && shown.find(text, from) != std::string::npos; },
        seconds);
}

void session::readFor(double seconds) {
    waitUntil([] { return false; }, seconds);
}

int session::unread() const {
    int n = 0;
    return ioctl(master, FIONREAD, &n) == 0 ? n : -1;
}

std::string session::errors() {
    pump(0);
    return errText;
}

bool session::waitStopped(double seconds) {
    return waitUntil([this] { return isStopped; }, seconds);
}

void session::fg() {
    command('f');
}

void session::bg() {
    command('b');
}

void session::command(char c) {
    isStopped = false;
    if (::write(commands, &c, 1) != 1) {
        fail("telling the stand-in shell to continue the program");
    }
}

bool session::orphan() {
    kill(holder, SIGUSR1);
    // The other end tells which group holds the terminal.
    return waitUntil([this] { return tcgetpgrp(master) == holder; });
}

std::optional<int> session::waitExit(double seconds) {
    if (waitUntil([this] { return status.has_value(); }, seconds)) {
        drain();
        // A pipe for standard output has its end once the program is gone.
        waitUntil([this] { return outRead < 0; }, 10);
    }
    return status;
}

// The terminal hands on what was written to it a little later, so a mark
// written now arrives after all that was written before.
void session::drain() {
    reading = true;
    const std::size_t from = shown.size();
    const int again = ::open(ptsname(master), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const bool marked = again >= 0 && ::write(again, END_MARK.data(), END_MARK.size()) ==
                                          static_cast<ssize_t>(END_MARK.size());
    if (again >= 0) {
        ::close(again);
    }
    if (!marked) {
        // A terminal that takes nothing more (hung up, or its output stopped).
        pump(20);
    } else if (waitFor(END_MARK, from, 10)) {
        shown.erase(shown.rfind(END_MARK), END_MARK.size());
    } else {
        std::fprintf(stderr, "what was written to the terminal was never read back\n");
        std::abort();
    }
}

termios session::settings() const {
    termios now{};
    tcgetattr(slave, &now);
    return now;
}

int session::statusFlags() const {
    return fcntl(slave, F_GETFL);
}

int session::owner() const {
    return fcntl(slave, F_GETOWN);
}

bool session::alternateScreen() const {
    const std::size_t on = shown.rfind("\x1b[?1049h");
    const std::size_t off = shown.rfind("\x1b[?1049l");
    return on != std::string::npos && (off == std::string::npos || off < on);
}

bool session::cursorHidden() const {
    const std::size_t hidden = shown.rfind("\x1b[?25l");
    const std::size_t visible = shown.rfind("\x1b[?25h");
    return hidden != std::string::npos && (visible == std::string::npos || visible < hidden);
}

} // namespace support
