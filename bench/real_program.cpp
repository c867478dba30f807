/*
 * Starts a program on a pseudo-terminal and times it from the other end, by what it sends and when
 * it ends. Both entry points fill a launch record, open a session with it, wait for a sign that
 * the program is up, type, and finish with an Escape. A time stays at -1 when its step did not
 * come within the wait. The peak memory is read after waitExit has succeeded, since it belongs to
 * a process that has ended.
 */
#include "bench/real_program.h"

#include "bench/mono_clock.h"
#include "support/pty_session.h"
#include "support/terminal_emulator.h"

#include <cstdio>
#include <cstring>

#include <termios.h>
#include <unistd.h>

namespace bench {
namespace {

constexpr char ESC = 0x1B;
const std::string ESCAPE(1, ESC);
// Long enough for any start, so that the Escape is always typed into play.
constexpr double ESCAPE_AFTER_SECONDS = 0.3;

// Every maze cell in place, the status line, one ship and five aliens on free cells.
bool firstPictureComplete(const support::terminalEmulator& s,
                          const std::vector<std::string>& maze) {
    // Counted apart so that an actor hidden by another shows: two aliens on one cell make four,
    // and the picture does not pass.
    int ships = 0;
    int aliens = 0;
    for (std::size_t r = 0; r < maze.size(); ++r) {
        for (int c = 0; c < 80; ++c) {
            const char want = c < static_cast<int>(maze[r].size()) ? maze[r][c] : ' ';
            const char32_t got = s.at(c + 1, static_cast<int>(r) + 1);
            if (got == static_cast<unsigned char>(want)) {
                continue;
            }
            if (want != ' ' || (got != U'S' && got != U'A')) {
                return false;
            }
            (got == U'S' ? ships : aliens)++;
        }
    }
    return ships == 1 && aliens == 5 &&
           s.row(static_cast<int>(maze.size()) + 1).rfind("Lives = 3; Score = 0; Stage = 1", 0) ==
               0;
}

// Raw mode, then reads until it sees an Escape.
int plainReader() {
    termios raw{};
    tcgetattr(STDIN_FILENO, &raw);
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    // Sent once raw mode is on, since pasteAndQuit starts typing at this word; in line mode the
    // terminal would hold the bytes back until a line ended.
    if (::write(STDOUT_FILENO, "ready", 5) != 5) {
        return 1;
    }
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0 || std::memchr(buf, ESC, static_cast<std::size_t>(n)) != nullptr) {
            return 0;
        }
    }
}

} // namespace

startResult startAndQuit(const std::string& game, const stageFolder& stages) {
    const std::vector<std::string> maze = stages.firstMaze();
    support::launch how;
    how.argv = {game};
    how.dir = stages.path().string();
    how.how = support::launch::start::leader;
    const std::int64_t start = monoNs();
    support::session s(how);
    support::terminalEmulator screen(80, 25, true);
    std::size_t fed = 0;
    startResult out;
    const bool complete = s.waitUntil(
        [&] {
            // output() holds everything received so far, so only the part past fed goes to the
            // emulator; feeding the start again would draw it twice.
            screen.feed(std::string_view(s.output()).substr(fed));
            fed = s.output().size();
            return firstPictureComplete(screen, maze);
        },
        ESCAPE_AFTER_SECONDS);
    if (complete) {
        out.firstPictureMs = ms(monoNs() - start);
    }
    // Escape goes out about 0.3 s after the start whether or not the picture came: one complete at
    // 40 ms leaves 260 ms of reading.
    s.readFor(ESCAPE_AFTER_SECONDS - ms(monoNs() - start) / 1000);
    const std::int64_t escapeAt = monoNs();
    s.type(ESCAPE);
    if (s.waitUntil([&] { return s.ended(); }, 10)) {
        out.escapeMs = ms(monoNs() - escapeAt);
    }
    if (s.waitExit(10)) {
        out.peakRssKb = s.usage().ru_maxrss;
    }
    return out;
}

pasteResult pasteAndQuit(const std::string& program, const std::string& dir, std::size_t bytes) {
    support::launch how;
    if (program.empty()) {
        how.run = plainReader;
    } else {
        how.argv = {program};
    }
    how.dir = dir;
    how.how = support::launch::start::leader;
    support::session s(how);
    // Made once the program runs, so that a plain reader forked from here does not hold it too.
    std::string text;
    const std::string line = "the quick brown fox jumps over the lazy dog, 1998 wasd 8426\r";
    while (text.size() < bytes) {
        text += line;
    }
    text.resize(bytes);
    pasteResult out;
    if (!s.waitFor(program.empty() ? "ready" : "Stage = 1", 0, 10)) {
        std::fprintf(stderr, "%s did not start to take a paste\n",
                     program.empty() ? "the plain reader" : program.c_str());
        return out;
    }
    const std::int64_t start = monoNs();
    s.type(text);
    // Taken before the Escape is typed, so afterLastMs covers what the program still had to work
    // through once the terminal had taken the whole text.
    const std::int64_t lastTaken = monoNs();
    s.type(ESCAPE);
    if (!s.waitUntil([&] { return s.ended(); }, 60)) {
        return out;
    }
    const std::int64_t end = monoNs();
    out.wholeMs = ms(end - start);
    out.afterLastMs = ms(end - lastTaken);
    if (s.waitExit(10)) {
        out.peakRssKb = s.usage().ru_maxrss;
    }
    return out;
}

} // namespace bench
