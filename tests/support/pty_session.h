// A program run on a pseudo-terminal of its own, the way a player's shell
// runs it: the test holds the terminal's other end (it types and reads what
// the program draws) and one more descriptor on the terminal itself, so that
// it can look at the settings and the file flags the program leaves behind.
// A stand-in shell between them does job control as an interactive shell
// does: the program gets a process group of its own and the foreground, and
// when it stops, the shell takes the terminal back until told fg or bg.
// This is the one way the tests and the benchmarks start anything on a
// pseudo-terminal, a program or a function of their own.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace support {

struct launch {
    // argv[0] is the program's path.
    std::vector<std::string> argv;
    // In place of a program, when argv is empty: runs in the child, its
    // descriptors and surroundings set as for a program, and what it returns
    // is the exit status.
    std::function<int()> run;
    std::string dir;
    // Variables to set, or to unset where there is no value.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    int cols = 80;
    int rows = 25;
    enum class start {
        foreground,
        // As with &: the program does not get the terminal until fg.
        background,
        // The program leads a session of its own, with no shell, as a
        // terminal emulator starts its shell; its resource use is then known.
        leader,
        // As leader, and orphan() can then take the terminal from it for good.
        alone,
    } how = start::foreground;
    // Standard error on the terminal too, as a shell leaves it; errors() is then empty.
    bool errorsOnTerminal = false;
    // Standard output to a pipe instead, whose bytes output() then holds.
    bool outputOnTerminal = true;
    // The shell takes the terminal back when the program stops, as bash does.
    bool shellTakesTerminal = true;
    // Runs in the program's process just before exec, its descriptors set.
    std::function<void()> beforeExec;
};

// What a process's wait status says, for messages.
std::string describe(int status);
bool exitedWith(int status, int code);
bool killedBy(int status, int sig);

class session {
  public:
    explicit session(const launch& how);
    ~session();
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    pid_t pid() const { return program; }
    // The terminal itself, as the program's shell holds it.
    int terminal() const { return slave; }

    // Every byte, reading what the program draws while the terminal has no room.
    void type(std::string_view bytes);
    // Reads what comes until the output, from byte `from` on, holds text; false
    // if it never does within the time.
    bool waitFor(std::string_view text, std::size_t from = 0, double seconds = 30);
    // Reads what comes until done() holds; false if it never does within the time.
    bool waitUntil(const std::function<bool()>& done, double seconds = 30);
    // Reads what comes for a while.
    void readFor(double seconds);
    // The terminal's other end stops reading: what the program writes stays
    // in the terminal until its queue is full, and then the program's writes
    // wait. The waits above go on watching everything else, until drain().
    void stopReading() { reading = false; }
    // Bytes the program has written that are waiting to be read.
    int unread() const;
    // Reads everything written to the terminal so far, however late the
    // terminal hands it on, and reads on from then.
    void drain();
    const std::string& output() const { return shown; }
    // What the program wrote on standard error so far.
    std::string errors();

    // Job control, through the shell.
    bool waitStopped(double seconds = 30);
    bool stopped() const { return isStopped; }
    void fg();
    void bg();
    // For a program started alone: its process group loses the terminal, and
    // has no shell to give it back: reads fail from now on. True once the
    // terminal is taken.
    bool orphan();

    // Whether the program has been seen to end.
    bool ended() const { return status.has_value(); }
    // The wait status once the program has ended and all it wrote has been
    // read (drained), or nothing after the time.
    std::optional<int> waitExit(double seconds = 60);
    // For a program started leader or alone, once ended: its resource use.
    const rusage& usage() const { return used; }

    // The terminal as the program left it, and as it was before.
    termios settings() const;
    termios settingsBefore() const { return before; }
    int statusFlags() const;
    int statusFlagsBefore() const { return flagsBefore; }
    int owner() const;
    int ownerBefore() const { return ownerAtStart; }
    // By what the program wrote: the alternate screen on, the cursor hidden.
    bool alternateScreen() const;
    bool cursorHidden() const;

  private:
    // Waits up to timeoutMs for output, an event or the program's end (or,
    // when asked, for room to type), and takes in what came.
    void pump(int timeoutMs, bool toType = false);
    void readEvents();
    void reap();
    // Tells the shell to continue the program, in the foreground ('f') or not ('b').
    void command(char c);

    int master = -1;
    int slave = -1;
    int errRead = -1;
    int outRead = -1;
    int events = -1;
    int commands = -1;
    // Readable once the program, the session's own child, has ended.
    int ending = -1;
    pid_t shell = -1;
    pid_t program = -1;
    pid_t holder = -1;
    // The program is this process's child, not the shell's.
    bool ownChild = false;
    bool reading = true;
    std::string shown;
    std::string errText;
    bool isStopped = false;
    std::optional<int> status;
    rusage used{};
    termios before{};
    int flagsBefore = 0;
    int ownerAtStart = 0;
};

// True when the two settings have the same flags, control characters and speeds.
bool sameSettings(const termios& a, const termios& b);

} // namespace support
