// The terminal device's rest on a pseudo-terminal: a key ends it long
// before its deadline, and behind the small-terminal notice Escape ends the
// game from any rest.
#include "console/clock_math.h"
#include "console/console.h"
#include "support/pty_session.h"
#include "term/terminal_device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr std::int32_t LONG_REST_MS = 20'000;
constexpr console::ending ENDED{"ended", "The test ended"};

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
        console::exit(0, ENDED);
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

// Behind the small-terminal notice a rest reads the keyboard even where only
// its deadline ends it, as the end screen's pause does, so that Escape quits
// at once. The notice is up from the first picture: five rows on a terminal
// of three.
constexpr int PICTURE_ROWS = 5;

// Rests on the deadline alone, saying "rested" after each rest, until the
// terminal is made large enough; then tells on standard error which keys the
// console has.
int restBehindTheNotice() {
    term::terminalDevice terminal(STDIN_FILENO, STDOUT_FILENO);
    console::useDevice(&terminal);
    console::clrscr();
    for (int r = 0; r < PICTURE_ROWS; ++r) {
        console::puts("row");
    }
    winsize size{};
    do {
        console::restWithoutKeys(console::clockAdd(console::clock(), LONG_REST_MS));
        std::fprintf(stderr, "rested\n");
    } while (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row < PICTURE_ROWS);
    std::string keys;
    while (console::kbhit()) {
        keys += static_cast<char>(console::getch());
    }
    std::fprintf(stderr, "keys %s\n", keys.c_str());
    console::exit(0, ENDED);
}

support::launch behindTheNotice() {
    support::launch how;
    how.how = support::launch::start::leader;
    how.rows = PICTURE_ROWS - 2;
    how.run = restBehindTheNotice;
    return how;
}

// The other keys such a rest reads wait for the next key test.
TEST(terminalRest, KeysARestBehindTheNoticeReadWaitForTheNextKeyTest) {
    support::session s(behindTheNotice());
    ASSERT_TRUE(s.waitFor("needs a terminal of 80x5")) << s.output();
    s.type("abc");
    ASSERT_TRUE(s.waitUntil([&] { return s.errors().find("rested") != std::string::npos; }))
        << "the keys did not end the rest";
    winsize large{};
    large.ws_col = 80;
    large.ws_row = PICTURE_ROWS;
    ASSERT_EQ(ioctl(s.terminal(), TIOCSWINSZ, &large), 0);
    const std::optional<int> status = s.waitExit();
    ASSERT_TRUE(status) << "the rest did not end";
    EXPECT_TRUE(support::exitedWith(*status, 0)) << support::describe(*status);
    const std::string said = s.errors();
    EXPECT_NE(said.find("keys abc\n"), std::string::npos) << said;
}

// Escape quits there however many keys come before it in one read, also
// where the decoder tells it from what follows (a second Escape and a key:
// the first Escape is a key, the second is Alt held with the key).
TEST(terminalRest, EscapeBehindTheNoticeQuitsBehindMoreKeysThanTheQueueHolds) {
    support::session s(behindTheNotice());
    ASSERT_TRUE(s.waitFor("needs a terminal of 80x5")) << s.output();
    ASSERT_TRUE(s.waitUntil([&] { return resting(s.pid()); }));
    s.type(std::string(2 * console::KEY_QUEUE_LEN, 'x') + "\x1b\x1bx");
    const std::optional<int> status = s.waitExit(10);
    ASSERT_TRUE(status) << "Escape did not end the game";
    EXPECT_TRUE(support::exitedWith(*status, 0)) << support::describe(*status);
    EXPECT_EQ(s.errors().find("keys"), std::string::npos) << "the rest went on: " << s.errors();
}

} // namespace
