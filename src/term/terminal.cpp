// The terminal device: raw keys through termios, drawing through ECMA-48
// sequences on the alternate screen, and the last picture printed on the
// normal screen at exit so that it stays above the shell prompt.
//
// Signals only raise flags; the device acts on them at the next key test,
// where it is safe to write, restore modes and stop.
#include "terminal.h"

#include "keys.h"
#include "renderer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace console {
namespace {

// The clock counts from here, before main runs.
const std::chrono::steady_clock::time_point programStart = std::chrono::steady_clock::now();

volatile std::sig_atomic_t quitRequested = 0;
volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t resized = 0;
// Set when the terminal tells of input (SIGIO), so that a key test costs no
// system call while nobody types.
volatile std::sig_atomic_t inputArrived = 1;

extern "C" void onQuit(int) {
    quitRequested = 1;
}
extern "C" void onStop(int) {
    stopRequested = 1;
}
extern "C" void onContinue(int) {
    continued = 1;
}
extern "C" void onResize(int) {
    resized = 1;
}
extern "C" void onInput(int) {
    inputArrived = 1;
}

// Alternate screen, plain attributes, cursor hidden; and back.
constexpr std::string_view ENTER = "\x1b[?1049h\x1b[0m\x1b[?25l";
constexpr std::string_view LEAVE = "\x1b[?25h\x1b[?1049l";

// How long getch sleeps at most between looks at the signal flags.
constexpr int WAIT_MS = 100;
// The terminal is read at least this often even untold, so that one that
// went away is noticed.
constexpr std::int64_t READ_ANYWAY_MS = 10;

// Nothing there to write: a hung-up or vanished terminal.
bool gone(int err) {
    return err != EINTR && err != EAGAIN && err != EWOULDBLOCK;
}

void onSignal(int sig, void (*handler)(int), int flags = 0) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(sig, &sa, nullptr);
}

[[noreturn]] void refuse(const char* why) {
    const std::string line = std::string("quorvex: ") + why + "\n";
    const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    ::_exit(1);
}

bool localeIsUtf8() {
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "");
    const std::string codeset = nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, before.c_str());
    return codeset == "UTF-8" || codeset == "utf8";
}

class terminal final : public device {
  public:
    void open() override;
    std::int32_t clock() override;
    std::time_t calendar() override { return std::time(nullptr); }
    void pump(keyQueue& keys) override;
    void waitForInput() override;
    void present(const viewModel& view) override;
    void bell() override;
    [[noreturn]] void exit(int status) override;

  private:
    std::int64_t sinceStart() const;
    std::int32_t gameTime() const;
    // Keys are timed on a clock that never stands still, so that Escape
    // works while the game clock is held.
    std::int32_t keyTime() const { return static_cast<std::int32_t>(sinceStart()); }
    // The game clock stands still while anything holds it.
    void hold();
    void release();

    void handleSignals();
    void suspend();
    bool enterPlay();
    void leavePlay();
    void measure();
    // Have the terminal signal input, or stop it; without the signal every key test reads.
    void signalInput(bool on);
    void show(const viewModel& view);
    void showNotice(const viewModel& view);

    // Write out everything pending; false when the terminal is gone, or when
    // quitting and it does not take what is left.
    bool writeAll();
    // Make writes to the terminal return at once instead of waiting; and undo it.
    void writeWithoutWaiting();
    void restoreOutput();
    void send();
    void makeRoom(std::size_t n);
    [[noreturn]] void lost();

    bool opened = false;
    int savedFlags = -1;
    // Writes to the terminal were made not to wait.
    bool madeNonBlocking = false;
    bool inputSignalled = false;
    std::int64_t lastRead = 0;
    termios saved{};
    termios raw{};
    renderer screen;
    keyDecoder decoder;
    int cols = VIEW_COLS;
    int rows = VIEW_ROWS;
    bool noticeShown = false;
    // What the notice on screen says; -1 when it must be painted again.
    int noticeNeed = -1;
    int holds = 0;
    std::int64_t holdStart = 0;
    std::int64_t heldTotal = 0;
};

void terminal::open() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        refuse("standard input and output must be a terminal");
    }
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
        refuse("cannot read the terminal's settings");
    }
    raw = saved;
    // Keys one by one, unechoed, untranslated; reads never wait. ISIG stays,
    // so Ctrl+C, Ctrl+\ and Ctrl+Z still arrive as signals.
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;

    onSignal(SIGINT, onQuit);
    onSignal(SIGQUIT, onQuit);
    onSignal(SIGTERM, onQuit);
    onSignal(SIGHUP, onQuit);
    onSignal(SIGTSTP, onStop);
    onSignal(SIGCONT, onContinue);
    onSignal(SIGWINCH, onResize);
    // Every key sends one; it must not break off a mode change or a write.
    // The others leave system calls interrupted, so that a waiting poll wakes.
    onSignal(SIGIO, onInput, SA_RESTART);
    onSignal(SIGPIPE, SIG_IGN);
    savedFlags = fcntl(STDIN_FILENO, F_GETFL);

    if (!enterPlay()) {
        tcsetattr(STDIN_FILENO, TCSADRAIN, &saved);
        refuse("cannot put the terminal into raw mode");
    }
    opened = true;
    screen.useUtf8(localeIsUtf8());
    measure();
    screen.clear();
    send();
}

std::int64_t terminal::sinceStart() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now() - programStart).count();
}

std::int32_t terminal::gameTime() const {
    const std::int64_t now = holds > 0 ? holdStart : sinceStart();
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(now - heldTotal));
}

void terminal::hold() {
    if (holds++ == 0) {
        holdStart = sinceStart();
    }
}

void terminal::release() {
    if (--holds == 0) {
        heldTotal += sinceStart() - holdStart;
    }
}

std::int32_t terminal::clock() {
    return gameTime();
}

void terminal::pump(keyQueue& keys) {
    handleSignals();
    send();
    const std::int64_t at = sinceStart();
    // keyTime() as of this moment.
    const auto now = static_cast<std::int32_t>(at);
    if (inputArrived || !inputSignalled || at - lastRead >= READ_ANYWAY_MS) {
        // Cleared before the read: input that comes during it signals again.
        inputArrived = 0;
        lastRead = at;
        unsigned char bytes[256];
        const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (n < 0 && gone(errno)) {
            lost();
        }
        for (ssize_t i = 0; i < n; ++i) {
            decoder.feed(bytes[i], now, keys);
        }
    }
    decoder.idle(now, keys);
}

void terminal::waitForInput() {
    handleSignals();
    send();
    // Wake in time to decide a pending Escape.
    const int timeout = decoder.pending() ? std::max(1, decoder.untilDecided(keyTime())) : WAIT_MS;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&in, 1, timeout);
    if ((ready < 0 && errno != EINTR) ||
        (ready > 0 && (in.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)) {
        lost();
    }
}

void terminal::present(const viewModel& view) {
    makeRoom(renderer::MOST_PER_DRAW);
    show(view);
    send();
}

void terminal::bell() {
    makeRoom(1);
    screen.add("\a");
}

void terminal::exit(int status) {
    if (opened) {
        signalInput(false);
        makeRoom(LEAVE.size() + renderer::MOST_PER_DRAW);
        screen.add(LEAVE);
        screen.picture(view());
        // A terminal gone by now, or not reading, changes nothing about how the
        // game ended; only the modes are put back without waiting for it.
        const bool written = writeAll();
        restoreOutput();
        tcsetattr(STDIN_FILENO, written ? TCSADRAIN : TCSANOW, &saved);
    }
    ::_exit(status & 0xFF);
}

void terminal::handleSignals() {
    if (quitRequested) {
        exit(-1);
    }
    if (stopRequested) {
        stopRequested = 0;
        suspend();
    }
    if (continued) {
        // Stopped by someone else: the shell may have changed the modes meanwhile.
        continued = 0;
        if (!enterPlay()) {
            lost();
        }
        resized = 1;
    }
    if (resized) {
        resized = 0;
        measure();
        screen.invalidate();
        noticeNeed = -1;
        makeRoom(renderer::MOST_PER_DRAW);
        show(view());
    }
}

void terminal::suspend() {
    hold();
    continued = 0;
    leavePlay();
    // When a script that started us stopped first, the shell took the terminal
    // back before we restored it; restoring it then stopped us, and we are back
    // after fg already.
    if (!continued) {
        struct sigaction stop {};
        stop.sa_handler = SIG_DFL;
        sigemptyset(&stop.sa_mask);
        struct sigaction ours {};
        sigaction(SIGTSTP, &stop, &ours);
        std::raise(SIGTSTP);
        // Here again after fg.
        sigaction(SIGTSTP, &ours, nullptr);
    }
    continued = 0;
    if (!enterPlay()) {
        lost();
    }
    resized = 1;
    release();
}

bool terminal::enterPlay() {
    if (tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) != 0) {
        return false;
    }
    // tcsetattr succeeds if any one change took; make sure the ones play needs did.
    termios now{};
    if (tcgetattr(STDIN_FILENO, &now) != 0 || (now.c_lflag & (ECHO | ICANON)) != 0 ||
        (now.c_oflag & OPOST) != 0 || now.c_cc[VMIN] != 0 || now.c_cc[VTIME] != 0) {
        return false;
    }
    makeRoom(ENTER.size());
    screen.add(ENTER);
    signalInput(true);
    return true;
}

void terminal::leavePlay() {
    signalInput(false);
    makeRoom(LEAVE.size());
    screen.add(LEAVE);
    send();
    tcsetattr(STDIN_FILENO, TCSADRAIN, &saved);
}

void terminal::signalInput(bool on) {
    // The flags belong to the terminal's open file, which the shell shares: put them back.
    inputSignalled = on && savedFlags >= 0 && fcntl(STDIN_FILENO, F_SETOWN, getpid()) == 0 &&
                     fcntl(STDIN_FILENO, F_SETFL, savedFlags | O_ASYNC) == 0;
    if (!inputSignalled && savedFlags >= 0) {
        fcntl(STDIN_FILENO, F_SETFL, savedFlags);
    }
    inputArrived = 1;
}

void terminal::measure() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        cols = size.ws_col;
        rows = size.ws_row;
    }
}

void terminal::show(const viewModel& view) {
    const bool fits = cols >= VIEW_COLS && rows >= view.rowsInUse();
    if (fits) {
        if (noticeShown) {
            noticeShown = false;
            noticeNeed = -1;
            screen.invalidate();
            release();
        }
        screen.draw(view, rows);
        return;
    }
    if (!noticeShown) {
        noticeShown = true;
        hold();
    }
    showNotice(view);
}

void terminal::showNotice(const viewModel& view) {
    const int need = std::max(view.rowsInUse(), 1);
    if (need == noticeNeed) {
        return;
    }
    noticeNeed = need;
    char text[200];
    const int n = std::snprintf(text, sizeof text,
                                "QUORVEX needs a terminal of %dx%d %s this one is %dx%d.\r\n"
                                "Make it larger to play on, or press Escape to quit.",
                                VIEW_COLS, need, screen.utf8() ? "\u2014" : "-", cols, rows);
    screen.clear();
    screen.add(std::string_view(text, static_cast<std::size_t>(n)));
    screen.invalidate();
}

bool terminal::writeAll() {
    while (!screen.output().empty()) {
        // Once asked to quit, writes do not wait, and a terminal that has stopped
        // reading gets only a moment to take more: it must not keep the game from ending.
        if (quitRequested) {
            writeWithoutWaiting();
        }
        const std::string_view out = screen.output();
        const ssize_t n = ::write(STDOUT_FILENO, out.data(), out.size());
        if (n > 0) {
            screen.sent(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && gone(errno)) {
            return false;
        }
        if (n < 0 && errno == EINTR && !quitRequested) {
            continue;
        }
        // Nothing taken: a terminal left non-blocking by someone else, or one that
        // held a write up until the signal to quit broke it off. Wait until it takes more.
        pollfd outFd{STDOUT_FILENO, POLLOUT, 0};
        const int ready = ::poll(&outFd, 1, WAIT_MS);
        if ((ready > 0 && (outFd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) ||
            (ready <= 0 && quitRequested)) {
            return false;
        }
    }
    return true;
}

void terminal::writeWithoutWaiting() {
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) == 0 &&
        fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK) == 0) {
        madeNonBlocking = true;
    }
}

void terminal::restoreOutput() {
    // The flags belong to the terminal's open file, which the shell shares: take back ours.
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (madeNonBlocking && flags >= 0) {
        fcntl(STDOUT_FILENO, F_SETFL, flags & ~O_NONBLOCK);
    }
}

void terminal::send() {
    if (!writeAll()) {
        lost();
    }
}

void terminal::makeRoom(std::size_t n) {
    if (screen.room() < n) {
        send();
    }
}

void terminal::lost() {
    signalInput(false);
    restoreOutput();
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    ::_exit(255);
}

} // namespace

device& terminalDevice() {
    static terminal t;
    return t;
}

} // namespace console
