#include "console/key_queue.h"

namespace console {

void keyQueue::push(int code) {
    if (full()) {
        return;
    }
    codes[(head + count) % KEY_QUEUE_LEN] = static_cast<unsigned char>(code);
    ++count;
}

int keyQueue::pop() {
    const int code = codes[head];
    head = (head + 1) % KEY_QUEUE_LEN;
    --count;
    return code;
}

} // namespace console
