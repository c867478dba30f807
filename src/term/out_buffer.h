// The bytes waiting to go to the terminal, and the loop that writes them.
// The buffer is allocated once, with the object; nothing in a pass allocates.
#pragma once

#include "term/screen_diff.h"

#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>

namespace term {

class outBuffer {
  public:
    // Two whole pictures: a redraw may come on top of one not yet written.
    static constexpr std::size_t CAPACITY = 2 * screenDiff::MOST_PER_DRAW;

    // whenFull is called when text to add does not fit: it writes out what is
    // pending, or ends the program.
    explicit outBuffer(std::function<void()> whenFull = {}) : whenFull(std::move(whenFull)) {}

    // Nothing is ever written past the end: text that does not fit even once
    // whenFull has run is a fault in the program, which ends it.
    void add(std::string_view text);
    std::string_view pending() const { return {bytes, length}; }
    bool empty() const { return length == 0; }
    // The first n bytes of pending() have been written.
    void sent(std::size_t n);
    std::size_t room() const { return CAPACITY - length; }
    void discard() { length = 0; }

    // Write everything out to fd; false when the terminal is gone. quitting()
    // is asked before every write: once it says yes, a terminal that takes
    // nothing for a moment is given up on, so that it cannot keep the game
    // from ending.
    bool writeAll(int fd, const std::function<bool()>& quitting);

  private:
    std::function<void()> whenFull;
    char bytes[CAPACITY];
    std::size_t length = 0;
};

// Nothing there to write to or read from: a hung-up or vanished terminal.
bool terminalGone(int err);

} // namespace term
