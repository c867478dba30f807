// Two cores shared with busy processes, as a build beside the game shares them.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <vector>

namespace bench {

class busyLoad {
  public:
    // This process, and all it starts from now on, moves onto the first
    // `cores` of the cores it may use, with `processes` busy ones beside it.
    busyLoad(int cores, int processes);
    ~busyLoad();
    busyLoad(const busyLoad&) = delete;
    busyLoad& operator=(const busyLoad&) = delete;

    // False when the cores or the busy processes could not be had.
    bool taken() const { return complete; }

  private:
    cpu_set_t before{};
    bool moved = false;
    bool complete = false;
    std::vector<pid_t> busy;
};

} // namespace bench
