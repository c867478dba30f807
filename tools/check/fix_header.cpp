#include "check/fix_header.h"

#include "check/analysis.h"
#include "check/check.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace check {
namespace {

// What failed, with the system's reason, and whose the fault was when it is
// the checker's own.
std::string failure(const std::string& what, int err = errno) {
    std::string text = what + ": " + std::strerror(err);
    if (err == EMFILE || err == ENFILE || err == ENOMEM) {
        text += OWN_SHORTAGE;
    }
    return text;
}

bool writeAll(int fd, const char* bytes, std::size_t n) {
    while (n > 0) {
        const ssize_t written = ::write(fd, bytes, n);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        n -= static_cast<std::size_t>(written);
    }
    return true;
}

// Up to n bytes of fd from offset on, fewer only at the end of the file; -1 on failure.
ssize_t readAt(int fd, char* bytes, std::size_t n, off_t offset) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t part = ::pread(fd, bytes + got, n - got, offset + static_cast<off_t>(got));
        if (part < 0 && errno == EINTR) {
            continue;
        }
        if (part < 0) {
            return -1;
        }
        if (part == 0) {
            break;
        }
        got += static_cast<std::size_t>(part);
    }
    return static_cast<ssize_t>(got);
}

const char* const CHANGED = "it changed while it was being checked, and is left as it now is";

// The new header, then the old file from headEnd on. The bytes the file was
// checked by must still be the file's, or the counts may be wrong for it.
std::string copyWithHeader(int in, int out, const std::string& raw, const std::string& head,
                           std::size_t headEnd) {
    if (!writeAll(out, head.data(), head.size())) {
        return failure("cannot write the new file");
    }
    char chunk[16384];
    std::size_t offset = 0;
    for (;;) {
        const ssize_t got = ::read(in, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failure("cannot read it");
        }
        if (got == 0) {
            break;
        }
        const auto n = static_cast<std::size_t>(got);
        if (offset < raw.size() &&
            std::memcmp(chunk, raw.data() + offset, std::min(n, raw.size() - offset)) != 0) {
            return CHANGED;
        }
        const std::size_t skip = headEnd > offset ? std::min(n, headEnd - offset) : 0;
        if (!writeAll(out, chunk + skip, n - skip)) {
            return failure("cannot write the new file");
        }
        offset += n;
    }
    return offset < raw.size() ? CHANGED : "";
}

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The same file, of the same size, owner, group and mode.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mode == b.st_mode && a.st_uid == b.st_uid && a.st_gid == b.st_gid;
}

// The same file, not written or changed since: every write, and every change
// of its times, its owner or its mode, sets its change time.
bool unchangedSince(const struct stat& a, const struct stat& b) {
    return sameFile(a, b) && sameTime(a.st_ctim, b.st_ctim);
}

// Whether the old file, open as `in`, still holds what the new one was made
// from: the old header, then every byte the new file has after its own.
// Change times may be too coarse to tell a save of the same size an instant
// later: its bytes tell it.
bool stillCopied(int in, int out, const std::string& raw, std::size_t headEnd,
                 std::size_t newHeadEnd) {
    std::string old(headEnd, '\0');
    if (readAt(in, old.data(), headEnd, 0) != static_cast<ssize_t>(headEnd) ||
        raw.compare(0, headEnd, old) != 0) {
        return false;
    }
    char was[16384];
    char now[16384];
    for (off_t at = 0;; at += static_cast<off_t>(sizeof was)) {
        const ssize_t a = readAt(in, was, sizeof was, static_cast<off_t>(headEnd) + at);
        const ssize_t b = readAt(out, now, sizeof now, static_cast<off_t>(newHeadEnd) + at);
        if (a < 0 || a != b || std::memcmp(was, now, static_cast<std::size_t>(a)) != 0) {
            return false;
        }
        if (a < static_cast<ssize_t>(sizeof was)) {
            return true;
        }
    }
}

// The new file must read as the counts it was written for.
std::string verify(const std::string& path, std::size_t rows, std::size_t cols) {
    const std::string counts =
        std::to_string(rows) + " rows and " + std::to_string(cols) + " columns";
    const stage::result file = stage::read(path.c_str());
    if (file.shortage) {
        return std::string("cannot read the new file back: ") + file.fault + OWN_SHORTAGE;
    }
    if (file.what != stage::outcome::loaded) {
        return "with " + counts + " the game would refuse it: " +
               (file.fault != nullptr ? file.fault : stage::TROUBLE_READING);
    }
    if (file.grid.rows() != rows || file.grid.cols() != cols) {
        return "the game would not read the new header as " + counts;
    }
    return "";
}

const char* const NOT_FLUSHED = "the folder could not be flushed to the disk";

// So that the new name is on the disk with the new file. It comes after the
// file is in place, so nothing here may throw: should memory run out while
// the reason is told, the reason goes, made in advance.
std::string syncFolder(const std::string& folder, std::string& notFlushed) noexcept {
    const stage::descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0 && ::fsync(dir.get()) == 0) {
        return "";
    }
    try {
        return failure(NOT_FLUSHED);
    } catch (const std::bad_alloc&) {
        return std::move(notFlushed);
    }
}

// The new file's name, and whether it stands beside the old one: what the
// handler and the destructor alike remove.
char pendingName[PATH_MAX];
volatile std::sig_atomic_t pending = 0;

extern "C" void removeAndEnd(int sig) {
    if (pending != 0) {
        ::unlink(pendingName);
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// The signals whose default action ends a program: all but those that stop,
// continue or are ignored by default, and the one no program can catch.
bool endsTheProgram(int sig) {
    switch (sig) {
    case SIGCHLD:
    case SIGCONT:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGURG:
    case SIGWINCH:
    case SIGKILL:
        return false;
    default:
        return true;
    }
}

// The new file from its making until it takes the old one's place or is
// gone: removed by the destructor on a return or a throw, and on a signal that
// would end the program by a handler, which then ends it as the signal would.
// One at a time.
class newFile {
  public:
    explicit newFile(const std::string& pattern) : name(pattern) {
        sigemptyset(&handled);
        for (int sig = 1; sig <= SIGRTMAX; ++sig) {
            struct sigaction was {};
            // A signal the caller ignores stays ignored; glibc keeps two for itself.
            if (endsTheProgram(sig) && ::sigaction(sig, nullptr, &was) == 0 &&
                was.sa_handler == SIG_DFL) {
                sigaddset(&handled, sig);
            }
        }
        struct sigaction remove {};
        remove.sa_handler = removeAndEnd;
        remove.sa_mask = handled;
        const sigset_t before = block();
        for (int sig = 1; sig <= SIGRTMAX; ++sig) {
            if (sigismember(&handled, sig) == 1) {
                ::sigaction(sig, &remove, nullptr);
            }
        }
        if (name.size() < sizeof pendingName) {
            fd = ::mkostemp(name.data(), O_CLOEXEC);
            std::memcpy(pendingName, name.c_str(), name.size() + 1);
            pending = fd >= 0;
        } else {
            errno = ENAMETOOLONG;
        }
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
    }
    ~newFile() {
        const sigset_t before = block();
        if (fd >= 0) {
            ::close(fd);
        }
        if (pending != 0) {
            ::unlink(name.c_str());
            pending = 0;
        }
        for (int sig = 1; sig <= SIGRTMAX; ++sig) {
            if (sigismember(&handled, sig) == 1) {
                ::signal(sig, SIG_DFL);
            }
        }
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
    }
    newFile(const newFile&) = delete;
    newFile& operator=(const newFile&) = delete;

    int descriptor() const { return fd; }
    const std::string& path() const { return name; }
    // Renames it over target; false, with errno set, when that failed.
    bool replace(const std::string& target) {
        const sigset_t before = block();
        const bool placed = ::rename(name.c_str(), target.c_str()) == 0;
        const int err = errno;
        pending = !placed;
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        errno = err;
        return placed;
    }

  private:
    sigset_t block() const {
        sigset_t before;
        ::sigprocmask(SIG_BLOCK, &handled, &before);
        return before;
    }

    std::string name;
    sigset_t handled;
    int fd = -1;
};

// Why the file opened as st must not be replaced by a new one, or "".
std::string keptFault(const struct stat& st, const source& src) {
    if (!unchangedSince(st, src.opened)) {
        return CHANGED;
    }
    if (st.st_nlink > 1) {
        return "it has " + std::to_string(st.st_nlink) +
               " hard links, and a new file would part them: the other names would keep the "
               "old header";
    }
    return "";
}

// The owner, group and mode of the old file, as the new one's.
std::string takeOver(int fd, const struct stat& st) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) {
        return failure("cannot look at the new file");
    }
    if ((now.st_uid != st.st_uid || now.st_gid != st.st_gid) &&
        ::fchown(fd, st.st_uid, st.st_gid) != 0) {
        const int err = errno;
        return failure("cannot give the new file the old one's owner and group (user " +
                           std::to_string(st.st_uid) + ", group " + std::to_string(st.st_gid) + ")",
                       err);
    }
    if (::fchmod(fd, st.st_mode & 07777) != 0) {
        return failure("cannot give the new file the old one's permissions");
    }
    return "";
}

// Puts a copy of the file open as `in` with the new header in its place;
// the reason why not, or "".
std::string replaceWithHeader(const std::string& target, const stage::descriptor& in,
                              const struct stat& st, const source& src, std::size_t rows,
                              std::size_t cols, const std::function<void()>& meanwhile) {
    const positions at(src);
    const std::size_t rowsAt = at.fileOffset(src.rowsAt);
    const std::size_t rowsEnd = at.fileOffset(src.rowsEnd - 1) + 1;
    const std::size_t colsAt = at.fileOffset(src.colsAt);
    const std::size_t colsEnd = at.fileOffset(src.colsEnd - 1) + 1;
    const std::string head = src.raw.substr(0, rowsAt) + std::to_string(rows) +
                             src.raw.substr(rowsEnd, colsAt - rowsEnd) + std::to_string(cols);

    const std::size_t slash = target.rfind('/') + 1;
    newFile out(target.substr(0, slash) + "." + target.substr(slash) + ".XXXXXX");
    if (out.descriptor() < 0) {
        return failure("cannot make a new file beside it");
    }
    std::string why = copyWithHeader(in.get(), out.descriptor(), src.raw, head, colsEnd);
    if (why.empty()) {
        why = takeOver(out.descriptor(), st);
    }
    if (why.empty() && ::fsync(out.descriptor()) != 0) {
        why = failure("cannot write the new file");
    }
    if (why.empty()) {
        why = verify(out.path(), rows, cols);
    }
    if (!why.empty()) {
        return why;
    }
    if (meanwhile) {
        meanwhile();
    }
    // The name the new file takes must still name the file open as `in`, as it was.
    struct stat there {};
    if (::stat(target.c_str(), &there) != 0 || !sameFile(there, st) ||
        !stillCopied(in.get(), out.descriptor(), src.raw, colsEnd, head.size())) {
        return CHANGED;
    }
    if (!out.replace(target)) {
        return failure("cannot put the new file in its place");
    }
    return "";
}

} // namespace

rewrite rewriteHeader(const std::string& path, const source& src, std::size_t rows,
                      std::size_t cols, const std::function<void()>& meanwhile) {
    rewrite result;
    // Through a link to the file it names, so that the link stays a link.
    const std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), std::free);
    if (real == nullptr) {
        result.why = failure("cannot find it");
        return result;
    }
    const std::string target = real.get();
    const std::string folder = target.substr(0, target.rfind('/') + 1);
    std::string notFlushed = NOT_FLUSHED;
    {
        const stage::descriptor in(
            ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st {};
        if (in.get() < 0 || ::fstat(in.get(), &st) != 0) {
            result.why = failure("cannot open it");
            return result;
        }
        result.why = keptFault(st, src);
        if (!result.why.empty()) {
            return result;
        }
        ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);
        result.why = replaceWithHeader(target, in, st, src, rows, cols, meanwhile);
    }
    result.done = result.why.empty();
    if (result.done) {
        result.why = syncFolder(folder, notFlushed);
    }
    return result;
}

} // namespace check
