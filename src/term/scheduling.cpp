#include "term/scheduling.h"

#include <cstdint>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace term {
namespace {

// The kernel's struct sched_attr, which the C library does not declare.
struct schedulingAttributes {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime;
    std::uint64_t deadline;
    std::uint64_t period;
};

// The shortest slice the kernel takes: a tenth of a millisecond.
constexpr std::uint64_t SLICE_NS = 100'000;

} // namespace

void askForShortSlices() {
    schedulingAttributes attributes{};
    attributes.size = sizeof attributes;
    attributes.policy = SCHED_OTHER;
    attributes.nice = static_cast<std::int32_t>(getpriority(PRIO_PROCESS, 0));
    attributes.runtime = SLICE_NS;
    (void)syscall(SYS_sched_setattr, 0, &attributes, 0);
}

} // namespace term
