// The game started under each scheduling policy chrt can give it, on a
// pseudo-terminal: at play it runs under the policy, priority, niceness and
// reset-on-fork flag it was started with, and only under the normal policy
// has it asked for short time slices.
#include "support/pty_session.h"
#include "support/scratch_folder.h"
#include "support/stage_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using support::launch;
using support::session;

// How a process is scheduled, as the system's plain calls and /proc tell it.
struct scheduling {
    int policy;
    bool resetOnFork;
    int priority;
    int nice;
    // Nanoseconds, where the kernel shows a task's slice; else nothing.
    std::optional<long long> slice;
};

// The slice the game asks for: a tenth of a millisecond.
constexpr long long SHORT_SLICE_NS = 100'000;

std::optional<long long> sliceOf(pid_t pid) {
    std::ifstream sched("/proc/" + std::to_string(pid) + "/sched");
    for (std::string line; std::getline(sched, line);) {
        if (line.rfind("se.slice", 0) == 0 && line.find(':') != std::string::npos) {
            return std::stoll(line.substr(line.find(':') + 1));
        }
    }
    return std::nullopt;
}

std::optional<scheduling> schedulingOf(pid_t pid) {
    const int policy = sched_getscheduler(pid);
    sched_param param{};
    if (policy < 0 || sched_getparam(pid, &param) != 0) {
        return std::nullopt;
    }
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
    if (errno != 0) {
        return std::nullopt;
    }
    return scheduling{policy & ~SCHED_RESET_ON_FORK, (policy & SCHED_RESET_ON_FORK) != 0,
                      param.sched_priority, nice, sliceOf(pid)};
}

// chrt, found on the PATH as a shell would find it.
std::string chrtPath() {
    std::istringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string path = dir + "/chrt";
        if (access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return "";
}

// Whether this process may start one under the given real-time policy.
bool permitted(int policy) {
    const pid_t child = fork();
    if (child == 0) {
        const sched_param param{1};
        _exit(sched_setscheduler(0, policy, &param) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct policyCase {
    const char* name;
    std::vector<std::string> chrt;
    int policy;
    int priority;
    bool resetOnFork;
    int nice;
};

TEST(Scheduling, TheGameKeepsThePolicyItWasStartedUnderAndAsksForShortSlicesOnlyUnderTheNormal) {
    const std::string chrt = chrtPath();
    if (chrt.empty()) {
        GTEST_SKIP() << "no chrt on the PATH";
    }
    // A kernel that shows what slice a task has also shows whether the game asked for its own.
    const bool slicesShown = sliceOf(getpid()).has_value();
    const std::vector<policyCase> cases = {
        {"normal", {"--other", "0"}, SCHED_OTHER, 0, false, 0},
        {"normal, reset on fork, nice 5",
         {"--reset-on-fork", "--other", "0"},
         SCHED_OTHER,
         0,
         true,
         5},
        {"batch", {"--batch", "0"}, SCHED_BATCH, 0, false, 0},
        {"batch, reset on fork, nice 3",
         {"--reset-on-fork", "--batch", "0"},
         SCHED_BATCH,
         0,
         true,
         3},
        {"idle", {"--idle", "0"}, SCHED_IDLE, 0, false, 0},
        {"first in, first out", {"--fifo", "1"}, SCHED_FIFO, 1, false, 0},
        {"round robin, reset on fork", {"--reset-on-fork", "--rr", "2"}, SCHED_RR, 2, true, 0},
    };
    for (const policyCase& c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.policy == SCHED_FIFO || c.policy == SCHED_RR) && !permitted(c.policy)) {
            std::cout << "not permitted here, so not tried: " << c.name << "\n";
            continue;
        }
        const support::scratchFolder folder("scheduling");
        support::writeFile(folder.path() / support::stageName(1),
                           "3 10\n##########\n#        #\n##########\n");
        launch how;
        how.argv = {chrt};
        how.argv.insert(how.argv.end(), c.chrt.begin(), c.chrt.end());
        how.argv.push_back(QUORVEX_GAME);
        how.dir = folder.path().string();
        const int nice = c.nice;
        how.beforeExec = [nice] { setpriority(PRIO_PROCESS, 0, nice); };
        session s(how);
        ASSERT_TRUE(s.waitFor("Lives = 3; Score = 0; Stage = 1")) << s.output() << s.errors();
        const std::optional<scheduling> at = schedulingOf(s.pid());
        ASSERT_TRUE(at);
        EXPECT_EQ(at->policy, c.policy);
        EXPECT_EQ(at->priority, c.priority);
        EXPECT_EQ(at->resetOnFork, c.resetOnFork);
        if (c.policy == SCHED_OTHER || c.policy == SCHED_BATCH) {
            EXPECT_EQ(at->nice, c.nice);
        }
        if (slicesShown && c.policy == SCHED_OTHER) {
            EXPECT_EQ(at->slice, SHORT_SLICE_NS) << "no short slices under the normal policy";
        }
        if (c.policy != SCHED_OTHER) {
            EXPECT_NE(at->slice, SHORT_SLICE_NS) << "short slices asked for under another policy";
        }
        s.type("\x1b");
        const std::optional<int> status = s.waitExit();
        ASSERT_TRUE(status);
        EXPECT_TRUE(support::exitedWith(*status, 0)) << support::describe(*status);
    }
}

} // namespace
