#include "term/signals.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace term::signals {
namespace {

volatile std::sig_atomic_t endFlag = 0;
volatile std::sig_atomic_t stopFlag = 0;
volatile std::sig_atomic_t continuedFlag = 0;
volatile std::sig_atomic_t resizedFlag = 0;
// Both ends never wait: a full pipe already wakes the rest.
int wakePipe[2] = {-1, -1};
void (*faultGiveBack)() = nullptr;

void wake() {
    const int saved = errno;
    const char byte = 0;
    const ssize_t ignored = ::write(wakePipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

extern "C" void onEnd(int sig) {
    if (endFlag == 0) {
        endFlag = sig;
    }
    wake();
}
extern "C" void onStop(int) {
    stopFlag = 1;
    wake();
}
// A continue undoes any stop that came before it, handled or not: the last
// of a burst of stops and continues decides.
extern "C" void onContinue(int) {
    stopFlag = 0;
    continuedFlag = 1;
    wake();
}
extern "C" void onResize(int) {
    resizedFlag = 1;
    wake();
}

struct sigaction before[NSIG];
bool replaced[NSIG] = {};
sigset_t maskBefore;

// The program cannot go on: the terminal is given back here and now, then the
// signal does what it did before, with this handler out of the way.
extern "C" void onFault(int sig) {
    if (faultGiveBack != nullptr) {
        faultGiveBack();
    }
    sigaction(sig, &before[sig], nullptr);
    replaced[sig] = false;
    // Delivered as the handler returns; a fault in the code comes again then anyway.
    std::raise(sig);
}

struct handled {
    int sig;
    void (*handler)(int);
};

// What the game relies on, set whatever it inherited. System calls are left
// interrupted, so that a write to a terminal that stopped reading gives way
// to the signal to quit.
const handled RELIED_ON[] = {
    {SIGINT, onEnd},    {SIGQUIT, onEnd},      {SIGTERM, onEnd},     {SIGHUP, onEnd},
    {SIGTSTP, onStop},  {SIGCONT, onContinue}, {SIGWINCH, onResize}, {SIGPIPE, SIG_IGN},
    {SIGTTOU, SIG_DFL}, {SIGTTIN, SIG_DFL},
};
// After these the program cannot go on.
const int FAULTS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};

// Every signal ends a program by default but the few that are ignored, that
// continue it or that stop it, whatever else the system numbers.
bool endsByDefault(int sig) {
    switch (sig) {
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
    case SIGCONT:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
        return false;
    default:
        return true;
    }
}

bool isFault(int sig) {
    for (const int fault : FAULTS) {
        if (sig == fault) {
            return true;
        }
    }
    return false;
}

bool installed = false;

void set(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    if (sigaction(sig, &sa, &before[sig]) == 0) {
        replaced[sig] = true;
    }
}

// Caught only where the program would otherwise end by it.
void catchUnlessIgnored(int sig, void (*handler)(int)) {
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) {
        set(sig, handler);
    }
}

// The default action for sig from now on; the disposition it had goes to old.
void setDefault(int sig, struct sigaction* old) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(sig, &byDefault, old);
}

bool take(volatile std::sig_atomic_t& flag) {
    if (flag == 0) {
        return false;
    }
    flag = 0;
    return true;
}

} // namespace

bool install(void (*giveBack)()) {
    if (installed) {
        return true;
    }
    if (wakePipe[0] == -1 && pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        return false;
    }
    faultGiveBack = giveBack;
    sigset_t relied;
    sigemptyset(&relied);
    for (const handled& h : RELIED_ON) {
        set(h.sig, h.handler);
        sigaddset(&relied, h.sig);
    }
    // Those of the system that cannot be caught (SIGKILL, and the ones the C
    // library keeps for itself) are refused by sigaction, and left alone.
    for (int sig = 1; sig <= SIGRTMAX; ++sig) {
        if (!replaced[sig] && endsByDefault(sig)) {
            catchUnlessIgnored(sig, isFault(sig) ? onFault : onEnd);
        }
    }
    sigprocmask(SIG_UNBLOCK, &relied, &maskBefore);
    installed = true;
    return true;
}

void restore() {
    if (!installed) {
        return;
    }
    for (int sig = NSIG - 1; sig > 0; --sig) {
        if (replaced[sig]) {
            sigaction(sig, &before[sig], nullptr);
            replaced[sig] = false;
        }
    }
    sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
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

int endRequested() {
    return endFlag;
}

bool quits(int sig) {
    return sig == SIGINT || sig == SIGQUIT || sig == SIGHUP || sig == SIGTERM;
}

void endBy(int sig) {
    setDefault(sig, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(sig);
    // Only a signal whose default is to go on gets here.
    ::_exit(128 + sig);
}

bool stopRequested() {
    return stopFlag != 0;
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
    struct sigaction ours {};
    setDefault(SIGTSTP, &ours);
    // Looked at last, so that a continue that came while the terminal was
    // being given back cancels the stop.
    if (take(stopFlag)) {
        std::raise(SIGTSTP);
    }
    // Here again after fg.
    sigaction(SIGTSTP, &ours, nullptr);
}

} // namespace term::signals
