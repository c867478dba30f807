#include "signals.h"

#include <cerrno>
#include <csignal>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

namespace console::signals {
namespace {

volatile std::sig_atomic_t quitFlag = 0;
volatile std::sig_atomic_t stopFlag = 0;
volatile std::sig_atomic_t continuedFlag = 0;
volatile std::sig_atomic_t resizedFlag = 0;
// Both ends never wait: a full pipe already wakes the rest.
int wakePipe[2] = {-1, -1};

void wake() {
    const int saved = errno;
    const char byte = 0;
    const ssize_t ignored = ::write(wakePipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

extern "C" void onQuit(int) {
    quitFlag = 1;
    wake();
}
extern "C" void onStop(int) {
    stopFlag = 1;
    wake();
}
extern "C" void onContinue(int) {
    continuedFlag = 1;
    wake();
}
extern "C" void onResize(int) {
    resizedFlag = 1;
    wake();
}

struct handled {
    int sig;
    void (*handler)(int);
};

// System calls are left interrupted, so that a write to a terminal that
// stopped reading gives way to the signal to quit.
const handled HANDLED[] = {
    {SIGINT, onQuit},  {SIGQUIT, onQuit},     {SIGTERM, onQuit},    {SIGHUP, onQuit},
    {SIGTSTP, onStop}, {SIGCONT, onContinue}, {SIGWINCH, onResize}, {SIGPIPE, SIG_IGN},
};
struct sigaction before[std::size(HANDLED)];
bool installed = false;

bool take(volatile std::sig_atomic_t& flag) {
    if (flag == 0) {
        return false;
    }
    flag = 0;
    return true;
}

} // namespace

void install() {
    if (wakePipe[0] == -1 && pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        wakePipe[0] = wakePipe[1] = -1;
    }
    for (std::size_t i = 0; i < std::size(HANDLED); ++i) {
        struct sigaction sa {};
        sa.sa_handler = HANDLED[i].handler;
        sigemptyset(&sa.sa_mask);
        sigaction(HANDLED[i].sig, &sa, &before[i]);
    }
    installed = true;
}

void restore() {
    if (!installed) {
        return;
    }
    for (std::size_t i = std::size(HANDLED); i-- > 0;) {
        sigaction(HANDLED[i].sig, &before[i], nullptr);
    }
    installed = false;
}

int wakeFd() {
    return wakePipe[0];
}

void drainWakes() {
    char bytes[64];
    while (::read(wakePipe[0], bytes, sizeof bytes) > 0) {
    }
}

bool quitRequested() {
    return quitFlag != 0;
}

bool takeStop() {
    return take(stopFlag);
}

bool takeContinued() {
    return take(continuedFlag);
}

bool takeResized() {
    return take(resizedFlag);
}

void noteResized() {
    resizedFlag = 1;
}

void stopSelf() {
    if (continuedFlag != 0) {
        return;
    }
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction ours {};
    sigaction(SIGTSTP, &stop, &ours);
    std::raise(SIGTSTP);
    // Here again after fg.
    sigaction(SIGTSTP, &ours, nullptr);
}

} // namespace console::signals
