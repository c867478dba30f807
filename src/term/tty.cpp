#include "term/tty.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace term {
namespace {

// What play changes: keys one by one, unechoed, untranslated; reads never
// wait. ISIG stays, so Ctrl+C, Ctrl+\ and Ctrl+Z still arrive as signals.
constexpr tcflag_t PLAY_IFLAG = IXON | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK;
constexpr tcflag_t PLAY_OFLAG = OPOST;
constexpr tcflag_t PLAY_LFLAG = ECHO | ECHONL | ICANON | IEXTEN;
constexpr tcflag_t PLAY_CFLAG = CSIZE | PARENB;

// Whether everything play changes is as in `settings`.
bool playChangesAre(const termios& now, const termios& settings) {
    return ((now.c_iflag ^ settings.c_iflag) & PLAY_IFLAG) == 0 &&
           ((now.c_oflag ^ settings.c_oflag) & PLAY_OFLAG) == 0 &&
           ((now.c_lflag ^ settings.c_lflag) & PLAY_LFLAG) == 0 &&
           ((now.c_cflag ^ settings.c_cflag) & PLAY_CFLAG) == 0 &&
           now.c_cc[VMIN] == settings.c_cc[VMIN] && now.c_cc[VTIME] == settings.c_cc[VTIME];
}

// While one stands, a game in the background is not stopped for touching
// the terminal's state: that goes through at once instead of waiting,
// stopped, for the foreground.
class backgroundAllowed {
  public:
    backgroundAllowed() {
        sigset_t ttou;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        sigprocmask(SIG_BLOCK, &ttou, &before);
    }
    ~backgroundAllowed() { sigprocmask(SIG_SETMASK, &before, nullptr); }
    backgroundAllowed(const backgroundAllowed&) = delete;
    backgroundAllowed& operator=(const backgroundAllowed&) = delete;

  private:
    sigset_t before;
};

} // namespace

bool ttyModes::save() {
    if (tcgetattr(in, &saved) != 0) {
        return false;
    }
    raw = saved;
    raw.c_iflag &= ~PLAY_IFLAG;
    raw.c_oflag &= ~PLAY_OFLAG;
    raw.c_lflag &= ~PLAY_LFLAG;
    raw.c_cflag = (raw.c_cflag & ~PLAY_CFLAG) | CS8;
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

bool ttyModes::canWriteWithoutWaiting() const {
    const int flags = fcntl(out, F_GETFL);
    return flags != -1 && fcntl(out, F_SETFL, flags) == 0;
}

// Known at the start to work on this output: it fails now only with the
// output itself gone, which the writes then find.
void ttyModes::writeWithoutWaiting() {
    const int flags = fcntl(out, F_GETFL);
    if (flags != -1 && (flags & O_NONBLOCK) == 0 && record(kind::statusFlags, out, flags)) {
        (void)fcntl(out, F_SETFL, flags | O_NONBLOCK);
    }
}

bool ttyModes::restore(output pending) {
    const backgroundAllowed atOnce;
    bool all = true;
    while (count > 0) {
        all = undo(changes[--count], pending) && all;
    }
    return all;
}

bool ttyModes::dropUnread() {
    const backgroundAllowed atOnce;
    return tcflush(out, TCOFLUSH) == 0;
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
    case kind::settings: {
        // A signal may break off the wait for the output to drain: then go back at once.
        const bool set =
            tcsetattr(c.fd, pending == output::drain ? TCSADRAIN : TCSANOW, &saved) == 0 ||
            (errno == EINTR && tcsetattr(c.fd, TCSANOW, &saved) == 0);
        // tcsetattr succeeds if any one change took: make sure that every one did.
        termios now{};
        return set && tcgetattr(c.fd, &now) == 0 && playChangesAre(now, saved);
    }
    case kind::statusFlags:
        return fcntl(c.fd, F_SETFL, c.before) == 0;
    }
    return false;
}

} // namespace term
