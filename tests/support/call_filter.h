// System calls answered as a test wants them, for the faults a program meets
// only when the system is short of something: a seccomp filter, installed in
// the program's process before exec, that the kernel runs on each call.
#pragma once

#include <cstddef>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace support {

// The kernel answers the system calls of this process, and of every program
// it runs from now on, as the filter says; ends the process with status 125
// when the filter cannot be installed.
template <std::size_t n> void filterCalls(sock_filter (&filter)[n]) {
    const sock_fprog program{static_cast<unsigned short>(n), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        _exit(125);
    }
}

} // namespace support
