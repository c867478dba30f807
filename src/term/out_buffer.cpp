#include "term/out_buffer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <unistd.h>

namespace term {
namespace {

// How long a write waits for a terminal that takes nothing before it looks again.
constexpr int WAIT_MS = 100;

} // namespace

bool terminalGone(int err) {
    return err != EINTR && err != EAGAIN && err != EWOULDBLOCK;
}

void outBuffer::add(std::string_view text) {
    if (text.size() > room() && whenFull) {
        whenFull();
    }
    if (text.size() > room()) {
        std::abort();
    }
    std::memcpy(bytes + length, text.data(), text.size());
    length += text.size();
}

void outBuffer::sent(std::size_t n) {
    std::memmove(bytes, bytes + n, length - n);
    length -= n;
}

bool outBuffer::writeAll(int fd, const std::function<bool()>& quitting) {
    while (!empty()) {
        const bool quit = quitting();
        const ssize_t n = ::write(fd, bytes, length);
        if (n > 0) {
            sent(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && terminalGone(errno)) {
            return false;
        }
        if (n < 0 && errno == EINTR && !quit) {
            continue;
        }
        // Nothing taken: a terminal left non-blocking by someone else, or one that
        // held a write up until the signal to quit broke it off. Wait until it takes more.
        pollfd out{fd, POLLOUT, 0};
        const int ready = ::poll(&out, 1, WAIT_MS);
        if ((ready > 0 && (out.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) ||
            (ready <= 0 && quitting())) {
            return false;
        }
    }
    return true;
}

} // namespace term
