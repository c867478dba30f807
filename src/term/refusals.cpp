/*
 * Decides whether the terminal type and the two standard descriptors can carry the game, and
 * reports why not. The checks only return a reason, as an empty optional or a null pointer when
 * they find nothing; tell() writes a reason to standard error, and refuse() does so and then ends
 * the process. No state is kept between calls.
 */
#include "term/refusals.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace term {
namespace {

bool openFor(int fd, int access) {
    const int flags = fcntl(fd, F_GETFL);
    // The access mode is a field to mask and compare, not a bit to test: O_RDONLY is 0 on Linux. A
    // failed fcntl counts as not open.
    return flags != -1 && ((flags & O_ACCMODE) == access || (flags & O_ACCMODE) == O_RDWR);
}

// The terminal behind a descriptor, also one opened as /dev/tty.
unsigned terminalOf(int fd) {
    unsigned dev = 0;
    if (ioctl(fd, TIOCGDEV, &dev) == 0) {
        return dev;
    }
    // Only a fallback: for a descriptor opened as /dev/tty, st_rdev names that alias and not the
    // terminal behind it.
    struct stat st {};
    return fstat(fd, &st) == 0 ? static_cast<unsigned>(st.st_rdev) : 0;
}

} // namespace

std::optional<std::string> terminalTypeFault(const char* term) {
    const bool unset = term == nullptr || *term == '\0';
    if (!unset && std::string_view(term) != "dumb") {
        return std::nullopt;
    }
    return (unset ? std::string("TERM is not set") : "TERM is " + std::string(term)) +
           ", and the game needs a terminal that can move the cursor";
}

const char* descriptorFault(int in, int out) {
    if (!isatty(in) || !isatty(out)) {
        return "standard input and output must be a terminal";
    }
    if (!openFor(in, O_RDONLY)) {
        return "standard input is not open for reading";
    }
    if (!openFor(out, O_WRONLY)) {
        return "standard output is not open for writing";
    }
    if (terminalOf(in) != terminalOf(out)) {
        return "standard input and output must be the same terminal";
    }
    return nullptr;
}

void tell(std::string_view why) {
    constexpr std::string_view NAME = "quorvex: ";
    // One writev sends the three pieces together without building a string, so nothing is
    // allocated.
    iovec line[] = {{const_cast<char*>(NAME.data()), NAME.size()},
                    {const_cast<char*>(why.data()), why.size()},
                    {const_cast<char*>("\n"), 1}};
    // Nowhere left to tell of it when standard error fails too.
    const ssize_t ignored = ::writev(STDERR_FILENO, line, 3);
    (void)ignored;
}

void refuse(std::string_view why) {
    tell(why);
    ::_exit(1);
}

} // namespace term
