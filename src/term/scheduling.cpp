#include "term/scheduling.h"

#include <cstdint>

#include <sched.h>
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

// The kernel's SCHED_FLAG_KEEP_POLICY: the policy stays as it is, and its
// reset-on-fork flag with it, whatever the request names.
constexpr std::uint64_t KEEP_POLICY = 0x08;

// The shortest slice the kernel takes: a tenth of a millisecond.
constexpr std::uint64_t SLICE_NS = 100'000;

} // namespace

void askForShortSlices() {
    schedulingAttributes attributes{};
    // Any other policy is the player's choice (chrt), and stays as it is.
    if (syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0 ||
        attributes.policy != SCHED_OTHER) {
        return;
    }
    attributes.size = sizeof attributes;
    // Everything else as it was: the niceness read, and the policy even if
    // someone changed it since.
    attributes.flags = KEEP_POLICY;
    attributes.runtime = SLICE_NS;
    (void)syscall(SYS_sched_setattr, 0, &attributes, 0);
}

} // namespace term
