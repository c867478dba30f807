// The game's own code calls these through the linker's --wrap, so it runs
// exactly as shipped while every call is counted.
#include "bench/counted_calls.h"

#include "bench/mono_clock.h"
#include "bench/probe_device.h"
#include "console/console.h"
#include "parts/glyphs.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <poll.h>
#include <unistd.h>

namespace bench {

callCounts calls;

namespace {

// What a naive writer sends for text written at the cursor: a full cursor
// position, then each byte's glyph (a bell as itself).
void countNaive(const char* text, std::size_t n) {
    char position[32];
    std::int64_t bytes = std::snprintf(position, sizeof position, "\x1b[%d;%dH",
                                       console::view().cursorRow(), console::view().cursorCol());
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        bytes += b == '\a' ? 1 : static_cast<std::int64_t>(parts::glyphUtf8(b).size());
    }
    ++calls[call::naiveWrites];
    calls[call::naiveBytes] += bytes;
}

// In the probe's own buffer, which holds more than the longest text the game
// prints, a maze row of 262,142 bytes.
std::string_view formatted(const char* fmt, va_list args) {
    static char text[1 << 19];
    const int n = std::vsnprintf(text, sizeof text, fmt, args);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof text) {
        std::fprintf(stderr, "the probe cannot count a console printf of that format: %s\n", fmt);
        std::abort();
    }
    return {text, static_cast<std::size_t>(n)};
}

} // namespace
} // namespace bench

using bench::call;
using bench::calls;

extern "C" {

ssize_t __real_read(int fd, void* buf, std::size_t n);
ssize_t __real_write(int fd, const void* buf, std::size_t n);
int __real_poll(pollfd* fds, nfds_t n, int timeout);
int __real_ppoll(pollfd* fds, nfds_t n, const timespec* timeout, const sigset_t* mask);
int __real__ZN7console7putcharEi(int c);
int __real__ZN7console6printfEPKcz(const char* fmt, ...);
int __real__ZN7console4putsEPKc(const char* s);
void __real__ZN7console6clrscrEv();
int __real__ZN7console5kbhitEv();

ssize_t __wrap_read(int fd, void* buf, std::size_t n) {
    const ssize_t got = __real_read(fd, buf, n);
    if (fd == STDIN_FILENO) {
        ++calls[call::reads];
        calls[call::readBytes] += got > 0 ? got : 0;
    }
    return got;
}

ssize_t __wrap_write(int fd, const void* buf, std::size_t n) {
    const ssize_t done = __real_write(fd, buf, n);
    if (fd == STDOUT_FILENO) {
        ++calls[call::writes];
        calls[call::writeBytes] += done > 0 ? done : 0;
    }
    return done;
}

int __wrap_poll(pollfd* fds, nfds_t n, int timeout) {
    ++calls[call::polls];
    return __real_poll(fds, n, timeout);
}

int __wrap_ppoll(pollfd* fds, nfds_t n, const timespec* timeout, const sigset_t* mask) {
    const std::int64_t start = bench::monoNs();
    const int got = __real_ppoll(fds, n, timeout, mask);
    ++calls[call::rests];
    calls[call::restNs] += bench::monoNs() - start;
    return got;
}

int __wrap__ZN7console7putcharEi(int c) {
    const char b = static_cast<char>(c);
    bench::countNaive(&b, 1);
    return __real__ZN7console7putcharEi(c);
}

// The text is made here once, to be counted, and handed on whole.
int __wrap__ZN7console6printfEPKcz(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const std::string_view text = bench::formatted(fmt, args);
    va_end(args);
    bench::countNaive(text.data(), text.size());
    return __real__ZN7console6printfEPKcz("%s", text.data());
}

int __wrap__ZN7console4putsEPKc(const char* s) {
    bench::countNaive(s, std::strlen(s) + 1);
    return __real__ZN7console4putsEPKc(s);
}

void __wrap__ZN7console6clrscrEv() {
    // ESC [ 2 J
    ++calls[call::naiveWrites];
    calls[call::naiveBytes] += 4;
    __real__ZN7console6clrscrEv();
}

int __wrap__ZN7console5kbhitEv() {
    const std::int64_t before = calls[call::reads] + calls[call::polls];
    const int got = __real__ZN7console5kbhitEv();
    if (bench::active != nullptr) {
        bench::active->endPass(calls[call::reads] + calls[call::polls] - before);
    }
    return got;
}

// The heap, counted; glibc's own allocator does the work.
void* __libc_malloc(std::size_t n);
void* __libc_calloc(std::size_t n, std::size_t size);
void* __libc_realloc(void* p, std::size_t n);
void __libc_free(void* p);

void* malloc(std::size_t n) noexcept {
    ++calls[call::allocs];
    calls[call::allocBytes] += static_cast<std::int64_t>(n);
    return __libc_malloc(n);
}

void* calloc(std::size_t n, std::size_t size) noexcept {
    ++calls[call::allocs];
    calls[call::allocBytes] += static_cast<std::int64_t>(n * size);
    return __libc_calloc(n, size);
}

void* realloc(void* p, std::size_t n) noexcept {
    ++calls[call::allocs];
    calls[call::allocBytes] += static_cast<std::int64_t>(n);
    return __libc_realloc(p, n);
}

void free(void* p) noexcept {
    __libc_free(p);
}

} // extern "C"
