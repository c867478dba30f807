// The console's queue of key codes waiting to be read.
#pragma once

namespace console {

constexpr int KEY_QUEUE_LEN = 64;

// Codes in the order they came; a code pushed onto a full queue is dropped.
class keyQueue {
  public:
    void push(int code);
    bool empty() const { return count == 0; }
    bool full() const { return count == KEY_QUEUE_LEN; }
    int size() const { return count; }
    int pop();
    void clear() { head = count = 0; }

  private:
    unsigned char codes[KEY_QUEUE_LEN] = {};
    int head = 0;
    int count = 0;
};

} // namespace console
