#include "term/tty.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace term {

bool ttyModes::save() {
    if (tcgetattr(in, &saved) != 0) {
        return false;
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
    return true;
}

ttyModes::entry ttyModes::enterPlay() {
    if (count == MOST_CHANGES) {
        return entry::refused;
    }
    if (tcsetattr(in, TCSADRAIN, &raw) != 0) {
        // Nothing changed: the terminal refused before it began.
        return errno == EINTR ? entry::interrupted : entry::refused;
    }
    record(kind::settings, in, 0);
    // tcsetattr succeeds if any one change took; make sure the ones play needs did.
    termios now{};
    if (tcgetattr(in, &now) != 0 || (now.c_lflag & (ECHO | ICANON)) != 0 ||
        (now.c_oflag & OPOST) != 0 || now.c_cc[VMIN] != 0 || now.c_cc[VTIME] != 0) {
        return entry::refused;
    }
    return entry::taken;
}

void ttyModes::writeWithoutWaiting() {
    const int flags = fcntl(out, F_GETFL);
    if (flags != -1 && (flags & O_NONBLOCK) == 0 && record(kind::statusFlags, out, flags)) {
        fcntl(out, F_SETFL, flags | O_NONBLOCK);
    }
}

bool ttyModes::restore(output pending) {
    // A game that ends in the background gives the settings back at once
    // instead of waiting, stopped, for the foreground.
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigset_t mask;
    sigprocmask(SIG_BLOCK, &ttou, &mask);
    bool all = true;
    while (count > 0) {
        all = undo(changes[--count], pending) && all;
    }
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    return all;
}

// A change made again keeps its first record: that holds how the terminal was.
bool ttyModes::record(kind what, int fd, int before) {
    for (int i = 0; i < count; ++i) {
        if (changes[i].what == what && changes[i].fd == fd) {
            return true;
        }
    }
    if (count == MOST_CHANGES) {
        return false;
    }
    changes[count++] = change{what, fd, before};
    return true;
}

bool ttyModes::undo(const change& c, output pending) {
    switch (c.what) {
    case kind::settings:
        if (tcsetattr(c.fd, pending == output::drain ? TCSADRAIN : TCSANOW, &saved) == 0) {
            return true;
        }
        // A signal broke off the wait for the output to drain: go back at once.
        return errno == EINTR && tcsetattr(c.fd, TCSANOW, &saved) == 0;
    case kind::statusFlags:
        return fcntl(c.fd, F_SETFL, c.before) == 0;
    }
    return false;
}

} // namespace term
