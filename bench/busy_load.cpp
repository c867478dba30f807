/*
 * Narrows this process to a few of its cores, forks children that spin there, and undoes both on
 * destruction; `complete` is set only once every step has worked.
 */
#include "bench/busy_load.h"

#include <csignal>
#include <cstdio>

#include <sys/wait.h>
#include <unistd.h>

namespace bench {

busyLoad::busyLoad(int cores, int processes) {
    if (sched_getaffinity(0, sizeof before, &before) != 0) {
        std::perror("sched_getaffinity");
        return;
    }
    cpu_set_t few;
    CPU_ZERO(&few);
    for (int c = 0, chosen = 0; c < CPU_SETSIZE && chosen < cores; ++c) {
        if (CPU_ISSET(c, &before)) {
            CPU_SET(c, &few);
            ++chosen;
        }
    }
    if (CPU_COUNT(&few) != cores || sched_setaffinity(0, sizeof few, &few) != 0) {
        std::fprintf(stderr, "cannot move onto %d cores\n", cores);
        return;
    }
    moved = true;
    for (int i = 0; i < processes; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            // The child inherits the narrowed affinity through fork, so it spins on the same
            // cores; `volatile` keeps the loop from being optimised away.
            static volatile bool stop = false;
            while (!stop) {
            }
            _exit(0);
        }
        if (pid < 0) {
            std::perror("fork");
            return;
        }
        busy.push_back(pid);
    }
    complete = true;
}

busyLoad::~busyLoad() {
    for (const pid_t pid : busy) {
        kill(pid, SIGKILL);
        // Reaps the killed child, so that no zombie is left.
        waitpid(pid, nullptr, 0);
    }
    if (moved) {
        sched_setaffinity(0, sizeof before, &before);
    }
}

} // namespace bench
