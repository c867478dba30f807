#include "support/pty_session.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace support {
namespace {

// What the shell tells the test, one record a write.
struct event {
    char kind; // 'P' the program's pid, 'H' the holder's, 'S' stopped, 'C' continued, 'X' ended
    int value;
};

void tell(int fd, char kind, int value) {
    const event e{kind, value};
    const ssize_t ignored = ::write(fd, &e, sizeof e);
    (void)ignored;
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

[[noreturn]] void execProgram(const launch& how, int slave, int errWrite) {
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(how.errorsOnTerminal ? slave : errWrite, STDERR_FILENO);
    if (slave > STDERR_FILENO) {
        ::close(slave);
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
    std::vector<char*> args;
    for (const std::string& a : how.argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

// The stand-in shell: the program in a process group of its own, given the
// terminal unless started in the background, taken back when it stops.
[[noreturn]] void runShell(const launch& how, int slave, int errWrite, int events, int commands) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    setAll(SIG_IGN);
    int go[2];
    if (pipe(go) != 0) {
        _exit(125);
    }
    const pid_t program = fork();
    if (program == 0) {
        setpgid(0, 0);
        setAll(SIG_DFL);
        char byte;
        // The foreground is the program's before it runs.
        const ssize_t ignored = ::read(go[0], &byte, 1);
        (void)ignored;
        execProgram(how, slave, errWrite);
    }
    setpgid(program, program);
    if (how.how == launch::start::foreground) {
        tcsetpgrp(slave, program);
    }
    const ssize_t ignored = ::write(go[1], "x", 1);
    (void)ignored;
    tell(events, 'P', program);
    for (;;) {
        pollfd cmd{commands, POLLIN, 0};
        if (poll(&cmd, 1, 2) > 0) {
            char c = 0;
            if (::read(commands, &c, 1) <= 0) {
                kill(-program, SIGKILL);
                _exit(0);
            }
            if (c == 'f') {
                tcsetpgrp(slave, program);
            }
            kill(-program, SIGCONT);
        }
        int status = 0;
        const pid_t got = waitpid(program, &status, WNOHANG | WUNTRACED | WCONTINUED);
        if (got != program) {
            continue;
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
            _exit(0);
        }
    }
}

// A program leading its own session, with a holder process in another group
// of that session waiting to take the terminal from it.
[[noreturn]] void runAlone(const launch& how, int slave, int errWrite, int events) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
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
        tcsetpgrp(slave, getpgrp());
        for (;;) {
            pause();
        }
    }
    tell(events, 'H', holder);
    sigprocmask(SIG_UNBLOCK, &usr1, nullptr);
    execProgram(how, slave, errWrite);
}

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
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

session::session(const launch& how) : alone(how.how == launch::start::alone) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(how.cols);
    size.ws_row = static_cast<unsigned short>(how.rows);
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        std::perror("openpty");
        std::abort();
    }
    int err[2];
    int ev[2];
    int cmd[2];
    if (pipe2(err, O_CLOEXEC) != 0 || pipe2(ev, O_CLOEXEC) != 0 || pipe2(cmd, O_CLOEXEC) != 0) {
        std::abort();
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    tcgetattr(slave, &before);
    flagsBefore = fcntl(slave, F_GETFL);
    ownerAtStart = fcntl(slave, F_GETOWN);
    const pid_t child = fork();
    if (child == 0) {
        for (const int fd : {master, err[0], ev[0], cmd[1]}) {
            ::close(fd);
        }
        if (alone) {
            runAlone(how, slave, err[1], ev[1]);
        }
        runShell(how, slave, err[1], ev[1], cmd[0]);
    }
    ::close(err[1]);
    ::close(ev[1]);
    ::close(cmd[0]);
    errRead = err[0];
    events = ev[0];
    commands = cmd[1];
    setFlag(master, O_NONBLOCK);
    setFlag(errRead, O_NONBLOCK);
    if (alone) {
        program = child;
        // The holder's pid comes first; the program is then the child itself.
        waitUntil([this] { return holder != -1; });
    } else {
        shell = child;
        waitUntil([this] { return program != -1; });
    }
}

session::~session() {
    if (program > 0 && !status) {
        kill(alone ? program : -program, SIGKILL);
    }
    if (holder > 0) {
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
    }
    ::close(commands);
    if (shell > 0) {
        waitpid(shell, nullptr, 0);
    }
    if (alone && !status) {
        waitpid(program, nullptr, 0);
    }
    for (const int fd : {master, slave, errRead, events}) {
        ::close(fd);
    }
}

void session::type(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(master, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else {
            // The terminal's input is full until the program reads.
            pump(1);
        }
    }
}

void session::pump(int timeoutMs) {
    pollfd fds[3] = {{master, POLLIN, 0}, {errRead, POLLIN, 0}, {events, POLLIN, 0}};
    if (poll(fds, 3, timeoutMs) <= 0) {
        return;
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        shown.append(buf, static_cast<std::size_t>(n));
    }
    for (;;) {
        const ssize_t n = ::read(errRead, buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        errText.append(buf, static_cast<std::size_t>(n));
    }
    if ((fds[2].revents & POLLIN) != 0) {
        readEvents();
    }
}

void session::readEvents() {
    event e{};
    if (::read(events, &e, sizeof e) != static_cast<ssize_t>(sizeof e)) {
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

bool session::waitUntil(const std::function<bool()>& done, double seconds) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (secondsSince(start) > seconds) {
            return false;
        }
        pump(5);
        if (alone && !status) {
            int st = 0;
            if (waitpid(program, &st, WNOHANG) == program) {
                status = st;
            }
        }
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

std::string session::errors() {
    pump(0);
    return errText;
}

bool session::waitStopped(double seconds) {
    return waitUntil([this] { return isStopped; }, seconds);
}

void session::fg() {
    isStopped = false;
    const ssize_t ignored = ::write(commands, "f", 1);
    (void)ignored;
}

void session::bg() {
    isStopped = false;
    const ssize_t ignored = ::write(commands, "b", 1);
    (void)ignored;
}

bool session::orphan() {
    kill(holder, SIGUSR1);
    // The other end tells which group holds the terminal.
    return waitUntil([this] { return tcgetpgrp(master) == holder; });
}

std::optional<int> session::waitExit(double seconds) {
    waitUntil([this] { return status.has_value(); }, seconds);
    // What the program wrote last.
    pump(20);
    return status;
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
