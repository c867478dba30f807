// The one owner of every change the game makes to the terminal's kernel
// state: its termios settings and the status flags of its open files, which
// the shell shares. Each change is recorded as it is made and
// undone in reverse order, each undo checked, on every way out.
#pragma once

#include <termios.h>

namespace term {

class ttyModes {
  public:
    ttyModes(int in, int out) : in(in), out(out) {}

    // Read the settings to come back to; false when there are none to read.
    bool save();
    enum class entry { taken, interrupted, refused };
    // Raw keys, unechoed, and reads that never wait. A game in the background is stopped by
    // the terminal until it is in the foreground; the continue interrupts the
    // change, and the caller tries again once it has looked at its signals.
    entry enterPlay();
    // Whether the output's status flags can be set, as writeWithoutWaiting
    // sets them: they are set again as they are. False, with errno set, when not.
    bool canWriteWithoutWaiting() const;
    // Writes to the output no longer wait for a terminal that stopped reading.
    void writeWithoutWaiting();
    // What becomes of output already written when the settings change back.
    enum class output { drain, drop };
    // Undo every change still standing, newest first, also from the
    // background. False when any undo failed. Async-signal-safe.
    bool restore(output pending);
    // Drop what was written to the output that the terminal has not read,
    // also from the background. False when it cannot. Async-signal-safe.
    bool dropUnread();

  private:
    enum class kind { settings, statusFlags };
    struct change {
        kind what;
        int fd;
        // The status flags as they were.
        int before;
    };

    bool record(kind what, int fd, int before);
    bool undo(const change& c, output pending);

    int in;
    int out;
    termios saved{};
    termios raw{};
    static constexpr int MOST_CHANGES = 8;
    change changes[MOST_CHANGES];
    int count = 0;
};

} // namespace term
