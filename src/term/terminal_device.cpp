#include "terminal_device.h"

#include "notice.h"
#include "signals.h"

#include "clock_math.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace console {
namespace {

// The clock counts from here, before main runs.
const std::chrono::steady_clock::time_point programStart = std::chrono::steady_clock::now();

std::int64_t sinceStart() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now() - programStart).count();
}

std::int64_t nanosecondsSinceStart() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now() - programStart).count();
}

constexpr std::int64_t NS_PER_MS = 1'000'000;

// Alternate screen, plain attributes, cursor hidden; and back. The screen
// is cleared before it is left, so that a terminal without an alternate
// screen is left blank for the last picture, drawn from its top.
constexpr std::string_view ENTER = "\x1b[?1049h\x1b[0m\x1b[?25l";
constexpr std::string_view LEAVE = "\x1b[H\x1b[2J\x1b[?25h\x1b[?1049l";
// Ends a sequence that a write broken off may have left open.
constexpr std::string_view CANCEL = "\x18";

// The terminal is read at least this often even untold, so that one that
// went away is noticed.
constexpr std::int64_t READ_ANYWAY_MS = 10;

[[noreturn]] void refuse(std::string_view why) {
    const std::string line = "quorvex: " + std::string(why) + "\n";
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

bool openFor(int fd, int access) {
    const int flags = fcntl(fd, F_GETFL);
    return flags != -1 && ((flags & O_ACCMODE) == access || (flags & O_ACCMODE) == O_RDWR);
}

// The terminal behind a descriptor, also one opened as /dev/tty.
unsigned terminalOf(int fd) {
    unsigned dev = 0;
    if (ioctl(fd, TIOCGDEV, &dev) == 0) {
        return dev;
    }
    struct stat st {};
    return fstat(fd, &st) == 0 ? static_cast<unsigned>(st.st_rdev) : 0;
}

constexpr const char* NO_RAW_MODE = "cannot put the terminal into raw mode";

// The device whose terminal a fault or std::terminate gives back.
terminalDevice* active = nullptr;
std::terminate_handler terminateBefore = nullptr;

[[noreturn]] void onTerminate() {
    terminalDevice::abandonActive();
    if (terminateBefore != nullptr) {
        terminateBefore();
    }
    std::abort();
}

} // namespace

terminalDevice::terminalDevice(int in, int out) : in(in), out(out), modes(in, out) {}

void terminalDevice::refuseDumbTerminal() const {
    const char* term = std::getenv("TERM");
    const bool unset = term == nullptr || *term == '\0';
    if (unset || std::string_view(term) == "dumb") {
        refuse((unset ? std::string("TERM is not set") : "TERM is " + std::string(term)) +
               ", and the game needs a terminal that can move the cursor");
    }
}

void terminalDevice::open() {
    if (!isatty(in) || !isatty(out)) {
        refuse("standard input and output must be a terminal");
    }
    if (!openFor(in, O_RDONLY)) {
        refuse("standard input is not open for reading");
    }
    if (!openFor(out, O_WRONLY)) {
        refuse("standard output is not open for writing");
    }
    // Only the input's settings are changed: output to another terminal would
    // go through that one's output processing.
    if (terminalOf(in) != terminalOf(out)) {
        refuse("standard input and output must be the same terminal");
    }
    if (!modes.save()) {
        refuse("cannot read the terminal's settings");
    }
    active = this;
    signals::install(abandonActive);
    if (std::get_terminate() != onTerminate) {
        terminateBefore = std::set_terminate(onTerminate);
    }
    opened = true;
    if (!enterPlay()) {
        fail(NO_RAW_MODE);
    }
    screen.useUtf8(localeIsUtf8());
    measure();
    screen.clear();
    send();
}

std::int32_t terminalDevice::keyTime() const {
    return static_cast<std::int32_t>(sinceStart());
}

std::int32_t terminalDevice::clock() {
    const std::int64_t now = holds > 0 ? holdStart : sinceStart();
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(now - heldTotal));
}

std::optional<std::int64_t> terminalDevice::untilClockReads(std::int32_t until) const {
    if (holds > 0) {
        return std::nullopt;
    }
    const std::int64_t now = nanosecondsSinceStart();
    const std::int32_t reading =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(now / NS_PER_MS - heldTotal));
    const std::int32_t left = clockSince(until, reading);
    if (left <= 0) {
        return 0;
    }
    // The clock reads `until` from the start of that millisecond on.
    return (now / NS_PER_MS + left) * NS_PER_MS - now;
}

void terminalDevice::hold() {
    if (holds++ == 0) {
        holdStart = sinceStart();
    }
}

void terminalDevice::release() {
    if (--holds == 0) {
        heldTotal += sinceStart() - holdStart;
    }
}

void terminalDevice::pump(keyQueue& keys) {
    handleSignals();
    send();
    const std::int64_t at = sinceStart();
    const bool told = signals::takeInput();
    if (told || !modes.inputSignalled() || at - lastRead >= READ_ANYWAY_MS) {
        lastRead = at;
        readKeys(static_cast<std::int32_t>(at), keys);
    }
    decoder.decidePending(static_cast<std::int32_t>(at), keys);
}

// Everything the terminal holds is read at once, so that a paste drains in
// one go; the decoder keeps what the queue has room for.
void terminalDevice::readKeys(std::int32_t now, keyQueue& keys) {
    unsigned char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && terminalGone(errno)) {
            fail(nullptr);
        }
        for (ssize_t i = 0; i < n; ++i) {
            decoder.feed(chunk[i], now, keys);
        }
        if (n < static_cast<ssize_t>(sizeof chunk)) {
            return;
        }
    }
}

// One blocking call, on the signal pipe and, when keys end the rest, on the
// terminal; the deadline is the clock's or a pending Escape's, whichever is first.
void terminalDevice::rest(std::optional<std::int32_t> until, bool keys) {
    handleSignals();
    send();
    std::optional<std::int64_t> wait = until ? untilClockReads(*until) : std::nullopt;
    if (keys && decoder.pending()) {
        const std::int64_t grace = std::int64_t{decoder.untilDecided(keyTime())} * NS_PER_MS;
        wait = wait ? std::min(*wait, grace) : grace;
    }
    if (wait && *wait <= 0) {
        return;
    }
    timespec timeout{};
    if (wait) {
        timeout.tv_sec = static_cast<time_t>(*wait / 1'000'000'000);
        timeout.tv_nsec = static_cast<long>(*wait % 1'000'000'000);
    }
    pollfd watched[2] = {{signals::wakeFd(), POLLIN, 0}, {keys ? in : -1, POLLIN, 0}};
    const int ready = ::ppoll(watched, 2, wait ? &timeout : nullptr, nullptr);
    if (ready < 0 && errno != EINTR) {
        fail(nullptr);
    }
    if ((watched[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        fail(nullptr);
    }
    if ((watched[1].revents & POLLIN) != 0) {
        signals::expectInput();
    }
    signals::drainWakes();
}

void terminalDevice::present(const viewModel& view) {
    shown = &view;
    // A game continued in the background waits here for the foreground
    // before it draws.
    handleSignals();
    makeRoom(screenDiff::MOST_PER_DRAW);
    show(view);
    send();
}

void terminalDevice::bell() {
    makeRoom(1);
    bytes.add("\a");
}

void terminalDevice::exit(int status) {
    if (opened) {
        // A terminal gone by now, or not reading, changes nothing about how the
        // game ended; only the modes are put back without waiting for it.
        leavePlay(true, true);
        signals::restore();
    }
    ::_exit(status & 0xFF);
}

void terminalDevice::handleEnds() {
    const int sig = signals::endRequested();
    if (sig == 0) {
        return;
    }
    if (signals::quits(sig)) {
        exit(-1);
    }
    leavePlay(true, true);
    signals::restore();
    signals::endBy(sig);
}

void terminalDevice::handleSignals() {
    handleEnds();
    if (signals::stopRequested()) {
        suspend();
    }
    if (signals::takeContinued()) {
        // Stopped by someone else: the shell may have changed the modes meanwhile.
        if (!enterPlay()) {
            fail(NO_RAW_MODE);
        }
        signals::noteResized();
    }
    if (signals::takeResized()) {
        redraw();
    }
}

void terminalDevice::redraw() {
    measure();
    screen.invalidate();
    noticeNeed = -1;
    if (shown != nullptr) {
        makeRoom(screenDiff::MOST_PER_DRAW);
        show(*shown);
    }
}

void terminalDevice::suspend() {
    hold();
    if (!leavePlay(false, true)) {
        fail(nullptr);
    }
    // Until the last of any stops and continues that came meanwhile is a continue.
    while (signals::stopRequested()) {
        signals::stopSelf();
    }
    signals::takeContinued();
    if (!enterPlay()) {
        fail(NO_RAW_MODE);
    }
    signals::noteResized();
    release();
}

// The clock holds while the game waits in the background for the foreground.
bool terminalDevice::enterPlay() {
    hold();
    for (;;) {
        switch (modes.enterPlay()) {
        case ttyModes::entry::taken:
            makeRoom(ENTER.size());
            bytes.add(ENTER);
            inPlay = true;
            signals::expectInput();
            release();
            return true;
        case ttyModes::entry::refused:
            release();
            return false;
        case ttyModes::entry::interrupted:
            // Continued after a wait for the foreground: a signal to end still ends.
            handleEnds();
            signals::takeContinued();
            break;
        }
    }
}

// The one way the terminal is given back, at every way out and at a stop:
// the screen left, with the last picture on the normal screen when asked,
// then the modes undone, newest first. Unless asked to wait, a terminal that
// does not take the bytes at once is given up on. False when they did not go out.
bool terminalDevice::leavePlay(bool picture, bool wait) {
    if (inPlay) {
        inPlay = false;
        makeRoom(LEAVE.size() + screenDiff::MOST_PER_DRAW);
        bytes.add(LEAVE);
        if (picture && shown != nullptr) {
            screen.picture(*shown);
        }
    }
    const bool written = writeAll(wait);
    modes.restore(written);
    signals::expectInput();
    return written;
}

void terminalDevice::abandon() {
    modes.writeWithoutWaiting();
    if (inPlay) {
        inPlay = false;
        const ssize_t cancelled = ::write(out, CANCEL.data(), CANCEL.size());
        const ssize_t left = ::write(out, LEAVE.data(), LEAVE.size());
        (void)cancelled;
        (void)left;
    }
    modes.restore(false);
}

void terminalDevice::abandonActive() {
    if (active != nullptr) {
        active->abandon();
    }
}

void terminalDevice::measure() {
    winsize size{};
    if (ioctl(out, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        cols = size.ws_col;
        rows = size.ws_row;
    }
}

void terminalDevice::show(const viewModel& view) {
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

void terminalDevice::showNotice(const viewModel& view) {
    const int need = std::max(view.rowsInUse(), 1);
    if (need == noticeNeed) {
        return;
    }
    noticeNeed = need;
    screen.clear();
    bytes.add(smallTerminalNotice(need, cols, rows, screen.utf8()));
    screen.invalidate();
}

bool terminalDevice::writeAll(bool wait) {
    return bytes.writeAll(out, [this, wait] {
        if (wait && signals::endRequested() == 0) {
            return false;
        }
        // Once the game is ending, writes do not wait.
        modes.writeWithoutWaiting();
        return true;
    });
}

void terminalDevice::send() {
    if (!writeAll(true)) {
        fail(nullptr);
    }
}

void terminalDevice::makeRoom(std::size_t n) {
    if (bytes.room() < n) {
        send();
    }
}

void terminalDevice::fail(const char* why) {
    leavePlay(false, false);
    signals::restore();
    if (why != nullptr) {
        refuse(why);
    }
    ::_exit(255);
}

} // namespace console
