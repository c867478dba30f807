// Stops and continues as the terminal device's signals take them: of any
// run of them, the last decides. A continue that comes after a stop was asked
// for, and before the process stops itself, cancels the stop; a stop after
// it stops the process all the same; and Ctrl+Z is caught again after.
#include "term/signals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// What the child tells of its last look at the stop request.
constexpr int STOP_CAUGHT_AGAIN = 0;
constexpr int STOP_NOT_CAUGHT = 1;

void give(char signal) {
    std::raise(signal == 'S' ? SIGTSTP : SIGCONT);
}

// In a child of a process group of its own, so that a stop stops it: the
// signals given one by one, each handled before the next comes, then the
// stop the device would make, then one more Ctrl+Z.
[[noreturn]] void runChild(const std::string& signals) {
    setpgid(0, 0);
    term::signals::install(nullptr);
    for (const char s : signals) {
        give(s);
    }
    term::signals::stopSelf();
    (void)term::signals::takeContinued();
    give('S');
    ::_exit(term::signals::stopRequested() ? STOP_CAUGHT_AGAIN : STOP_NOT_CAUGHT);
}

struct outcome {
    int stops = 0;
    int status = -1;
};

// Continues the child at each stop, as a shell told fg would, until it ends.
outcome watch(pid_t child) {
    outcome seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        int st = 0;
        const pid_t got = waitpid(child, &st, WNOHANG | WUNTRACED);
        if (got == child && WIFSTOPPED(st)) {
            ++seen.stops;
            kill(child, SIGCONT);
        } else if (got == child) {
            seen.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return seen;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return seen;
}

TEST(signals, OfStopsAndContinuesTheLastDecidesWhetherTheProcessStops) {
    // S a stop (Ctrl+Z), C a continue, in the order they come.
    const struct {
        const char* signals;
        bool stops;
    } cases[] = {
        {"", false},  {"S", true},    {"C", false},  {"SC", false},
        {"CS", true}, {"SSC", false}, {"SCS", true}, {"SCSC", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("signals \"") + c.signals + "\"");
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            runChild(c.signals);
        }
        const outcome seen = watch(child);
        EXPECT_EQ(seen.stops, c.stops ? 1 : 0);
        EXPECT_EQ(seen.status, STOP_CAUGHT_AGAIN) << "the last Ctrl+Z was not caught";
    }
}

} // namespace
