// The terminal device's rest on a pseudo-terminal: a key ends it long
// before its deadline.
#include "console/clock_math.h"
#include "console/console.h"
#include "term/terminal_device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::int32_t LONG_REST_MS = 20'000;

// The child's state letter from /proc: S while it sleeps in its rest.
char stateOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// Reads what the child writes to the terminal, so that its writes never wait.
void drain(int master) {
    char buf[4096];
    pollfd in{master, POLLIN, 0};
    while (::poll(&in, 1, 0) > 0 && ::read(master, buf, sizeof buf) > 0) {
    }
}

TEST(terminalRest, AKeyTypedDuringALongRestEndsIt) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        term::terminalDevice terminal(STDIN_FILENO, STDOUT_FILENO);
        console::useDevice(&terminal);
        console::clrscr();
        (void)console::kbhit();
        const std::int32_t start = console::clock();
        console::rest(console::clockAdd(start, LONG_REST_MS));
        const std::int32_t rested = console::clockSince(console::clock(), start);
        const int key = console::kbhit() ? console::getch() : -1;
        dprintf(report[1], "%d %d\n", rested, key);
        console::exit(0);
    }
    ::close(report[1]);
    // Wait, a bounded while, until the child sleeps in its rest.
    for (int i = 0; i < 500 && stateOf(pid) != 'S'; ++i) {
        drain(master);
        usleep(10'000);
    }
    drain(master);
    usleep(100'000);
    ASSERT_EQ(stateOf(pid), 'S');
    ASSERT_EQ(::write(master, "k", 1), 1);

    char line[64] = {};
    std::FILE* in = fdopen(report[0], "r");
    for (int i = 0; i < 3000; ++i) {
        drain(master);
        pollfd ready{report[0], POLLIN, 0};
        if (::poll(&ready, 1, 10) > 0) {
            break;
        }
    }
    ASSERT_NE(std::fgets(line, sizeof line, in), nullptr);
    std::fclose(in);
    int rested = -1;
    int key = -1;
    ASSERT_EQ(std::sscanf(line, "%d %d", &rested, &key), 2);
    EXPECT_LT(rested, LONG_REST_MS / 2) << "the key did not end the rest";
    EXPECT_EQ(key, 'k');
    drain(master);
    int status = 0;
    waitpid(pid, &status, 0);
    ::close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
