#include "term/terminal_device.h"

#include "console/clock_math.h"
#include "term/notice.h"
#include "term/refusals.h"
#include "term/scheduling.h"
#include "term/signals.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace term {
namespace {

constexpr std::int64_t NS_PER_MS = 1'000'000;

// Alternate screen, plain attributes, cursor hidden; and back. The screen
// is cleared before it is left, so that a terminal without an alternate
// screen is left blank for the last picture, drawn from its top.
constexpr std::string_view ENTER = "\x1b[?1049h\x1b[0m\x1b[?25l";
constexpr std::string_view LEAVE = "\x1b[H\x1b[2J\x1b[?25h\x1b[?1049l";
// Ends a sequence that a write broken off may have left open.
constexpr std::string_view CANCEL = "\x18";

// A caller that never rests still has its keys read, and a terminal that
// went away noticed, at least this often.
constexpr std::int32_t READ_UNWATCHED_MS = 10;

bool localeIsUtf8() {
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "");
    const std::string codeset = nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, before.c_str());
    return codeset == "UTF-8" || codeset == "utf8";
}

constexpr const char* NO_RAW_MODE = "cannot put the terminal into raw mode";
constexpr std::string_view NOT_AS_FOUND =
    "the terminal could not be put back as it was found (stty sane resets its settings)";
// The status that says so, where the game would otherwise end with 0.
constexpr int NOT_AS_FOUND_STATUS = 1;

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

void terminalDevice::open() {
    if (const char* why = descriptorFault(in, out)) {
        refuse(why);
    }
    if (!modes.save()) {
        refuse("cannot read the terminal's settings");
    }
    if (!modes.canWriteWithoutWaiting()) {
        refuse(std::string("cannot set the status flags by which the game gives up on a terminal "
                           "that stopped reading: ") +
               std::strerror(errno));
    }
    active = this;
    if (!signals::install(abandonActive)) {
        refuse(std::string("cannot make the pipe through which signals wake the game: ") +
               std::strerror(errno));
    }
    if (std::get_terminate() != onTerminate) {
        terminateBefore = std::set_terminate(onTerminate);
    }
    opened = true;
    askForShortSlices();
    if (!enterPlay()) {
        fail(NO_RAW_MODE);
    }
    screen.useUtf8(localeIsUtf8());
    measure();
    screen.clear();
    send();
}

std::int32_t terminalDevice::clock() {
    return time.reading();
}

void terminalDevice::pump(console::keyQueue& keys) {
    handleSignals();
    send();
    takeKeys();
    watched = false;
    while (!held.empty()) {
        keys.push(held.pop());
    }
}

// Reads the terminal when it may hold keys, and decides what has waited out its grace.
void terminalDevice::takeKeys() {
    const std::int32_t now = time.keyTime();
    if (inputReady || (!watched && console::clockSince(now, lastRead) >= READ_UNWATCHED_MS)) {
        inputReady = false;
        lastRead = now;
        readKeys(now);
    }
    decoder.decidePending(now, fresh);
    holdFresh();
}

// Everything the terminal holds is read at once, so that a paste drains in
// one go; what the queue has no room for is dropped.
void terminalDevice::readKeys(std::int32_t now) {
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
            decoder.feed(chunk[i], now, fresh);
            holdFresh();
        }
        if (n < static_cast<ssize_t>(sizeof chunk)) {
            return;
        }
    }
}

// Behind the notice, which says so, Escape ends the game at once, whatever
// the game is waiting for and however many keys wait before it.
void terminalDevice::holdFresh() {
    while (!fresh.empty()) {
        const int code = fresh.pop();
        if (code == ESC && noticeShown) {
            end(0);
        }
        held.push(code);
    }
}

// One blocking call, on the signal pipe and, when keys end the rest, on the
// terminal; the deadline is the clock's or a pending Escape's, whichever is first.
void terminalDevice::rest(std::optional<std::int32_t> until, console::restEnd end) {
    handleSignals();
    send();
    // Behind the notice the terminal is watched whatever the game waits for,
    // so that Escape quits there.
    const bool keys = end == console::restEnd::deadlineOrKey || noticeShown;
    std::optional<std::int64_t> wait;
    if (until) {
        wait = time.untilReading(*until);
    }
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
        fail(nullptr);
    }
    if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        fail(nullptr);
    }
    watched = keys;
    if ((fds[1].revents & POLLIN) != 0) {
        inputReady = true;
    }
    if ((fds[0].revents & POLLIN) != 0) {
        signals::drainWakes();
    }
    if (noticeShown) {
        takeKeys();
    }
}

void terminalDevice::present(const console::viewModel& view) {
    shown = &view;
    // A game continued in the background waits here for the foreground
    // before it draws.
    handleSignals();
    makeRoom(screenDiff::MOST_PER_DRAW);
    show(view);
    send();
}

void terminalDevice::bell() {
    bytes.add("\a");
}

void terminalDevice::exit(int status, const console::ending&) {
    end(status);
}

void terminalDevice::end(int status) {
    if (opened) {
        // A terminal gone by now, or not reading, changes nothing about how the
        // game ended; only the modes are put back without waiting for it.
        leavePlay(lastPicture::printed, writes::wait);
        signals::restore();
    }
    // A game that ended well tells by its status that the terminal was not.
    ::_exit(status == 0 && !leftAsFound ? NOT_AS_FOUND_STATUS : status & 0xFF);
}

void terminalDevice::handleEnds() {
    const int sig = signals::endRequested();
    if (sig == 0) {
        return;
    }
    if (signals::quits(sig)) {
        end(-1);
    }
    leavePlay(lastPicture::printed, writes::wait);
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
    time.hold();
    if (!leavePlay(lastPicture::dropped, writes::wait)) {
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
    time.release();
}

// The clock holds while the game waits in the background for the foreground.
bool terminalDevice::enterPlay() {
    time.hold();
    for (;;) {
        switch (modes.enterPlay()) {
        case ttyModes::entry::taken:
            bytes.add(ENTER);
            inPlay = true;
            inputReady = true;
            time.release();
            return true;
        case ttyModes::entry::refused:
            time.release();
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
bool terminalDevice::leavePlay(lastPicture kept, writes how) {
    if (inPlay) {
        inPlay = false;
        // Drawing still on its way would be cleared away by the leave in any
        // case: what the terminal does not take in time goes, so that the
        // leave and the last picture find room.
        if (!writeAll(how)) {
            dropUnwritten();
        }
        bytes.add(LEAVE);
        if (kept == lastPicture::printed && shown != nullptr) {
            screen.picture(*shown);
        }
    }
    const bool written = writeAll(how);
    if (!modes.restore(written ? ttyModes::output::drain : ttyModes::output::drop)) {
        leftAsFound = false;
        tell(NOT_AS_FOUND);
    }
    inputReady = true;
    return written;
}

// Also what the terminal's queue holds, unread: a terminal that stopped
// reading finds the leave first when it reads again. A sequence cut off
// on its way is ended.
void terminalDevice::dropUnwritten() {
    bytes.discard();
    // A terminal gone fails this as it fails the writes; there is nothing more to drop then.
    (void)modes.dropUnread();
    bytes.add(CANCEL);
}

void terminalDevice::abandon() {
    modes.writeWithoutWaiting();
    if (inPlay) {
        inPlay = false;
        (void)modes.dropUnread();
        const ssize_t cancelled = ::write(out, CANCEL.data(), CANCEL.size());
        const ssize_t left = ::write(out, LEAVE.data(), LEAVE.size());
        (void)cancelled;
        (void)left;
    }
    if (!modes.restore(ttyModes::output::drop)) {
        tell(NOT_AS_FOUND);
    }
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

void terminalDevice::show(const console::viewModel& view) {
    const bool fits = cols >= console::VIEW_COLS && rows >= view.rowsInUse();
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

void terminalDevice::showNotice(const console::viewModel& view) {
    const int need = std::max(view.rowsInUse(), 1);
    if (need == noticeNeed) {
        return;
    }
    noticeNeed = need;
    screen.clear();
    bytes.add(smallTerminalNotice(need, cols, rows, screen.utf8()));
    screen.invalidate();
}

bool terminalDevice::writeAll(writes how) {
    return bytes.writeAll(out, [this, how] {
        if (how == writes::wait && signals::endRequested() == 0) {
            return false;
        }
        // Once the game is ending, writes do not wait.
        modes.writeWithoutWaiting();
        return true;
    });
}

// A terminal that stopped reading gives way to a signal to end: the game
// ends as that signal asks.
void terminalDevice::send() {
    if (!writeAll(writes::wait)) {
        handleEnds();
        fail(nullptr);
    }
}

void terminalDevice::makeRoom(std::size_t n) {
    if (bytes.room() < n) {
        send();
    }
}

void terminalDevice::fail(const char* why) {
    leavePlay(lastPicture::dropped, writes::giveUp);
    signals::restore();
    if (why != nullptr) {
        refuse(why);
    }
    ::_exit(255);
}

} // namespace term
