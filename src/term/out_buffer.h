// The bytes waiting to go to the terminal, and the loop that writes them.
// The buffer is allocated once, with the object; nothing in a pass allocates.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace term {

class outBuffer {
  public:
    // Two whole pictures: a redraw may come on top of one not yet written.
    static constexpr std::size_t CAPACITY = 2 * (16 + 25 * (16 + 80 * 8));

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
    char bytes[CAPACITY];
    std::size_t length = 0;
};

// Nothing there to write to or read from: a hung-up or vanished terminal.
bool terminalGone(int err);

} // namespace term
