// What stands behind the console: a device that shows the view, delivers
// keys and keeps the clock. The program's device is the terminal; tests use
// a virtual one. The console calls a device only through this interface.
#pragma once

#include "console/key_queue.h"
#include "console/view.h"

#include <cstdint>
#include <ctime>
#include <optional>

namespace console {

// The view, as a device sees it.
struct viewModel {
    // The VIEW_COLS bytes stored in 0-based row r of the view, left to right.
    virtual const unsigned char* rowBytes(int r) const = 0;
    // Byte stored in the cell at 0-based column c and row r of the view.
    unsigned char cell(int c, int r) const { return rowBytes(r)[c]; }
    // Rows from the top that have held output since the last clear, 0 to VIEW_ROWS.
    virtual int rowsInUse() const = 0;
    // 1-based cursor position.
    virtual int cursorCol() const = 0;
    virtual int cursorRow() const = 0;

  protected:
    ~viewModel() = default;
};

// How the program ended, as it tells its device beside the exit status: a
// name for scripts to compare, and a line that says it to the player.
struct ending {
    const char* name;
    const char* said;
};

// Whether keys that come end a rest, or wait, unread, until it is over.
enum class restEnd { deadlineOrKey, deadlineOnly };

class device {
  public:
    virtual ~device() = default;
    // Called once, at the first clear, output or key call. A device that
    // cannot open ends the program itself.
    virtual void open() = 0;
    // Milliseconds since program start.
    virtual std::int32_t clock() = 0;
    virtual std::time_t calendar() = 0;
    // Handle pending events and move decoded key codes into the queue. Never waits.
    virtual void pump(keyQueue& keys) = 0;
    // Block until the clock reads `until` (no deadline when there is none),
    // until keys may have come unless only the deadline ends it, or until a
    // signal or the terminal wants handling. It may end sooner: callers look again and
    // rest again. Keys that come are left for the next pump.
    virtual void rest(std::optional<std::int32_t> until, restEnd end) = 0;
    // Show the view as it is now; called only when it changed, or the bell
    // rang, since the last call.
    virtual void present(const viewModel& view) = 0;
    // The bell byte was written, after the drawing before it was presented;
    // it may wait for the next present.
    virtual void bell() = 0;
    [[noreturn]] virtual void exit(int status, const ending& how) = 0;
};

} // namespace console
