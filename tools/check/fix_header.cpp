#include "check/fix_header.h"

#include "check/analysis.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace check {
namespace {

std::string failure(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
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

// The new header, then the old file from headEnd on. The bytes the file was
// checked by must still be the file's, or the counts may be wrong for it.
std::string copyWithHeader(int in, int out, const std::string& raw, const std::string& head,
                           std::size_t headEnd) {
    if (!writeAll(out, head.data(), head.size())) {
        return failure("cannot write the new file");
    }
    const char* const changed = "it changed while it was being checked";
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
            return changed;
        }
        const std::size_t skip = headEnd > offset ? std::min(n, headEnd - offset) : 0;
        if (!writeAll(out, chunk + skip, n - skip)) {
            return failure("cannot write the new file");
        }
        offset += n;
    }
    return offset < raw.size() ? changed : "";
}

// The new file must read as the counts it was written for.
std::string verify(const std::string& path, std::size_t rows, std::size_t cols) {
    const std::string counts =
        std::to_string(rows) + " rows and " + std::to_string(cols) + " columns";
    const stage::result file = stage::read(path.c_str());
    if (file.what != stage::outcome::loaded) {
        return "with " + counts + " the game would refuse it: " +
               (file.fault != nullptr ? file.fault : stage::TROUBLE_READING);
    }
    if (file.grid.rows() != rows || file.grid.cols() != cols) {
        return "the game would not read the new header as " + counts;
    }
    return "";
}

// So that the new name is on the disk with the new file.
void syncFolder(const std::string& folder) {
    const stage::descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) {
        ::fsync(dir.get());
    }
}

} // namespace

std::string rewriteHeader(const std::string& path, const stage::source& src, std::size_t rows,
                          std::size_t cols) {
    // Through a link to the file it names, so that the link stays a link.
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return failure("cannot find it");
    }
    const std::string target = real;
    std::free(real);
    const std::string folder = target.substr(0, target.rfind('/') + 1);
    std::string temp = folder + "." + target.substr(folder.size()) + ".XXXXXX";

    const stage::descriptor in(
        ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0) {
        return failure("cannot open it");
    }
    if (!S_ISREG(st.st_mode)) {
        return "it is no longer a regular file";
    }
    ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);

    const positions at(src);
    const std::size_t rowsAt = at.fileOffset(src.rowsAt);
    const std::size_t rowsEnd = at.fileOffset(src.rowsEnd - 1) + 1;
    const std::size_t colsAt = at.fileOffset(src.colsAt);
    const std::size_t colsEnd = at.fileOffset(src.colsEnd - 1) + 1;
    const std::string head = src.raw.substr(0, rowsAt) + std::to_string(rows) +
                             src.raw.substr(rowsEnd, colsAt - rowsEnd) + std::to_string(cols);

    const stage::descriptor out(::mkostemp(temp.data(), O_CLOEXEC));
    if (out.get() < 0) {
        return failure("cannot make a new file beside it");
    }
    std::string why = copyWithHeader(in.get(), out.get(), src.raw, head, colsEnd);
    if (why.empty() && ::fchmod(out.get(), st.st_mode & 07777) != 0) {
        why = failure("cannot give the new file the old one's permissions");
    }
    if (why.empty() && ::fsync(out.get()) != 0) {
        why = failure("cannot write the new file");
    }
    if (why.empty()) {
        why = verify(temp, rows, cols);
    }
    if (why.empty() && ::rename(temp.c_str(), target.c_str()) != 0) {
        why = failure("cannot put the new file in its place");
    }
    if (!why.empty()) {
        ::unlink(temp.c_str());
        return why;
    }
    syncFolder(folder);
    return "";
}

} // namespace check
