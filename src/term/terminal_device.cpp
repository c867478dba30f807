#include "terminal_device.h"

#include "clock_math.h"
#include "notice.h"
#include "scheduling.h"
#include "signals.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <string>
#include <string_view>

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace console {
namespace {

constexpr std::int64_t NS_PER_MS = 1'000'000;

// Alternate screen, plain attributes, cursor hidden; and back.
constexpr std::string_view ENTER = "\x1b[?1049h\x1b[0m\x1b[?25l";
constexpr std::string_view LEAVE = "\x1b[?25h\x1b[?1049l";

// A caller that never rests still has its keys read, and a terminal that
// went away noticed, at least this often.
constexpr std::int32_t READ_UNWATCHED_MS = 10;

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

} // namespace

terminalDevice::terminalDevice(int in, int out) : in(in), out(out), modes(in, out) {}

void terminalDevice::open() {
    if (!isatty(in) || !isatty(out)) {
        refuse("standard input and output must be a terminal");
    }
    if (!modes.save()) {
        refuse("cannot read the terminal's settings");
    }
    signals::install();
    if (!enterPlay()) {
        modes.restore(true);
        refuse("cannot put the terminal into raw mode");
    }
    opened = true;
    askForShortSlices();
    screen.useUtf8(localeIsUtf8());
    measure();
    screen.clear();
    send();
}

std::int32_t terminalDevice::clock() {
    return time.reading();
}

void terminalDevice::pump(keyQueue& keys) {
    handleSignals();
    send();
    const std::int32_t now = time.keyTime();
    if (inputReady || (!watched && clockSince(now, lastRead) >= READ_UNWATCHED_MS)) {
        inputReady = false;
        lastRead = now;
        readKeys(now, keys);
    }
    watched = false;
    decoder.decidePending(now, keys);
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
            lost();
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
    std::optional<std::int64_t> wait = until ? time.untilReading(*until) : std::nullopt;
    if (keys && decoder.pending()) {
        const std::int64_t grace = std::int64_t{decoder.untilDecided(time.keyTime())} * NS_PER_MS;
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
    pollfd fds[2] = {{signals::wakeFd(), POLLIN, 0}, {keys ? in : -1, POLLIN, 0}};
    const int ready = ::ppoll(fds, 2, wait ? &timeout : nullptr, nullptr);
    if (ready < 0 && errno != EINTR) {
        lost();
    }
    if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        lost();
    }
    watched = keys;
    if ((fds[1].revents & POLLIN) != 0) {
        inputReady = true;
    }
    if ((fds[0].revents & POLLIN) != 0) {
        signals::drainWakes();
    }
}

void terminalDevice::present(const viewModel& view) {
    shown = &view;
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
        makeRoom(LEAVE.size() + screenDiff::MOST_PER_DRAW);
        bytes.add(LEAVE);
        if (shown != nullptr) {
            screen.picture(*shown);
        }
        // A terminal gone by now, or not reading, changes nothing about how the
        // game ended; only the modes are put back without waiting for it.
        const bool written = writeAll();
        modes.restore(written);
        signals::restore();
    }
    ::_exit(status & 0xFF);
}

void terminalDevice::handleSignals() {
    if (signals::quitRequested()) {
        exit(-1);
    }
    if (signals::takeStop()) {
        suspend();
    }
    if (signals::takeContinued()) {
        // Stopped by someone else: the shell may have changed the modes meanwhile.
        if (!enterPlay()) {
            lost();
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
    time.hold();
    signals::takeContinued();
    leavePlay();
    // When a script that started us stopped first, the shell took the terminal
    // back before we restored it; restoring it then stopped us, and we are back
    // after fg already.
    signals::stopSelf();
    signals::takeContinued();
    if (!enterPlay()) {
        lost();
    }
    signals::noteResized();
    time.release();
}

bool terminalDevice::enterPlay() {
    if (!modes.enterPlay()) {
        return false;
    }
    makeRoom(ENTER.size());
    bytes.add(ENTER);
    inputReady = true;
    return true;
}

void terminalDevice::leavePlay() {
    makeRoom(LEAVE.size());
    bytes.add(LEAVE);
    send();
    modes.restore(true);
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
            time.release();
        }
        screen.draw(view, rows);
        return;
    }
    if (!noticeShown) {
        noticeShown = true;
        time.hold();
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

bool terminalDevice::writeAll() {
    return bytes.writeAll(out, [this] {
        if (!signals::quitRequested()) {
            return false;
        }
        // Once asked to quit, writes do not wait.
        modes.writeWithoutWaiting();
        return true;
    });
}

void terminalDevice::send() {
    if (!writeAll()) {
        lost();
    }
}

void terminalDevice::makeRoom(std::size_t n) {
    if (bytes.room() < n) {
        send();
    }
}

void terminalDevice::lost() {
    modes.restore(false);
    signals::restore();
    ::_exit(255);
}

} // namespace console
