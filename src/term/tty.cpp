#include "tty.h"

#include <fcntl.h>
#include <unistd.h>

namespace console {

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

bool ttyModes::enterPlay() {
    if (!record(kind::settings, in, 0)) {
        return false;
    }
    if (tcsetattr(in, TCSADRAIN, &raw) != 0) {
        return false;
    }
    // tcsetattr succeeds if any one change took; make sure the ones play needs did.
    termios now{};
    if (tcgetattr(in, &now) != 0 || (now.c_lflag & (ECHO | ICANON)) != 0 ||
        (now.c_oflag & OPOST) != 0 || now.c_cc[VMIN] != 0 || now.c_cc[VTIME] != 0) {
        return false;
    }
    return true;
}

void ttyModes::writeWithoutWaiting() {
    const int flags = fcntl(out, F_GETFL);
    if (flags != -1 && (flags & O_NONBLOCK) == 0 && record(kind::statusFlags, out, flags)) {
        fcntl(out, F_SETFL, flags | O_NONBLOCK);
    }
}

bool ttyModes::restore(bool drain) {
    bool all = true;
    while (count > 0) {
        all = undo(changes[--count], drain) && all;
    }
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

bool ttyModes::undo(const change& c, bool drain) {
    switch (c.what) {
    case kind::settings:
        return tcsetattr(c.fd, drain ? TCSADRAIN : TCSANOW, &saved) == 0;
    case kind::statusFlags:
        return fcntl(c.fd, F_SETFL, c.before) == 0;
    }
    return false;
}

} // namespace console
