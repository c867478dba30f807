// The terminal device's rest on a pseudo-terminal: a key ends it long
// before its deadline.
#include "console/clock_math.h"
#include "console/console.h"
#include "support/pty_session.h"
#include "term/terminal_device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr std::int32_t LONG_REST_MS = 20'000;

// Whether the process sleeps in ppoll, the one blocking call of the
// terminal device's rest.
bool resting(pid_t pid) {
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    return call >> number && number == SYS_ppoll;
}

TEST(terminalRest, AKeyTypedDuringALongRestEndsIt) {
    support::launch how;
    how.how = support::launch::start::leader;
    how.run = []() -> int {
        term::terminalDevice terminal(STDIN_FILENO, STDOUT_FILENO);
        console::useDevice(&terminal);
        console::clrscr();
        (void)console::kbhit();
        const std::int32_t start = console::clock();
        console::rest(console::clockAdd(start, LONG_REST_MS));
        const std::int32_t rested = console::clockSince(console::clock(), start);
        const int key = console::kbhit() ? console::getch() : -1;
        std::fprintf(stderr, "%d %d\n", rested, key);
        console::exit(0);
    };
    support::session s(how);
    ASSERT_TRUE(s.waitUntil([&] { return resting(s.pid()); }))
        << "the rest never began (or /proc/PID/syscall cannot be read)";
    s.type("k");
    const std::optional<int> status = s.waitExit();
    ASSERT_TRUE(status) << "the rest did not end";
    EXPECT_TRUE(support::exitedWith(*status, 0)) << support::describe(*status);
    const std::string said = s.errors();
    int rested = -1;
    int key = -1;
    ASSERT_EQ(std::sscanf(said.c_str(), "%d %d", &rested, &key), 2) << said;
    EXPECT_LT(rested, LONG_REST_MS / 2) << "the key did not end the rest";
    EXPECT_EQ(key, 'k');
}

} // namespace
