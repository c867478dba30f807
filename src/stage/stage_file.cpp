#include "stage/stage_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stage {

// Delegating, so that the destructor frees what was made when an allocation fails.
rowTable::rowTable(std::uint16_t rows, std::uint16_t cols) : rowTable() {
    table = new char*[rows]();
    rowCount = rows;
    colCount = cols;
    // Zeroed, so a line that ends early, or never comes, leaves wall. A failed
    // allocation leaves the rest null, which the destructor skips.
    for (std::uint16_t i = 0; i < rows; ++i) {
        table[i] = new char[cols + std::size_t{2}]();
    }
}

rowTable::~rowTable() {
    releaseRows(table, rowCount);
}

rowTable::rowTable(rowTable&& other) noexcept
    : table(std::exchange(other.table, nullptr)), rowCount(std::exchange(other.rowCount, 0)),
      colCount(std::exchange(other.colCount, 0)) {}

rowTable& rowTable::operator=(rowTable&& other) noexcept {
    if (this != &other) {
        releaseRows(table, rowCount);
        table = std::exchange(other.table, nullptr);
        rowCount = std::exchange(other.rowCount, 0);
        colCount = std::exchange(other.colCount, 0);
    }
    return *this;
}

char** rowTable::release() {
    rowCount = 0;
    colCount = 0;
    return std::exchange(table, nullptr);
}

void releaseRows(char** scr, std::uint16_t rows) {
    if (scr == nullptr) {
        return;
    }
    for (std::uint16_t i = 0; i < rows; ++i) {
        delete[] scr[i];
    }
    delete[] scr;
}

char nameChar(std::uint16_t stage) {
    return static_cast<char>(static_cast<unsigned char>((stage & 0xFF) + 0x30));
}

readStatus readBytes(int fd, std::string& bytes) {
    char chunk[16384];
    for (;;) {
        const std::size_t room = FILE_LIMIT + 1 - bytes.size();
        if (room == 0) {
            return readStatus::tooLarge;
        }
        const ssize_t got = ::read(fd, chunk, std::min(sizeof chunk, room));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return readStatus::failed;
        }
        if (got == 0) {
            return readStatus::complete;
        }
        const auto n = static_cast<std::size_t>(got);
        // Nothing after a Ctrl-Z is text, so it can neither fail the load nor make it too large.
        if (const void* end = std::memchr(chunk, '\x1A', n)) {
            bytes.append(chunk, static_cast<std::size_t>(static_cast<const char*>(end) - chunk));
            return readStatus::complete;
        }
        bytes.append(chunk, n);
    }
}

descriptor::~descriptor() {
    if (fd >= 0) {
        ::close(fd);
    }
}

namespace {

// Why a file of this kind is no stage file, or nullptr for a regular file.
const char* kindFault(mode_t mode) {
    if (S_ISREG(mode)) {
        return nullptr;
    }
    if (S_ISDIR(mode)) {
        return "it is a directory, not a stage file";
    }
    if (S_ISFIFO(mode)) {
        return "it is a named pipe, not a stage file";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "it is a device, not a stage file";
    }
    return "it is not a regular file";
}

// Only "no such file" means the stages have run out; a file that is there and
// cannot be opened is a fault to tell of.
result openFault(int err) {
    result r;
    r.what = err == ENOENT || err == ENOTDIR ? outcome::missing : outcome::refused;
    r.fault = err == ELOOP ? "it is a loop of symbolic links" : std::strerror(err);
    return r;
}

result refusal(const char* fault) {
    result r;
    r.what = outcome::refused;
    r.fault = fault;
    return r;
}

// The fault that keeps the game from playing a grid of this size, or nullptr.
const char* sizeFault(long rows, long cols) {
    if (rows <= 0 || cols <= 0) {
        return "the maze has no rows or no columns";
    }
    // Each fault fits the console's line beside the name "stage_?.txt: ".
    if (rows > MAX_ROWS || cols > MAX_COLS) {
        return "the maze is too large: at most 32767 rows and 32767 columns";
    }
    if (rows * (cols + 2) > GRID_LIMIT) {
        return "the maze is too large: rows x (columns + 2) must be at most 262144";
    }
    return nullptr;
}

bool hasFreeCell(const rowTable& grid) {
    for (std::uint16_t y = 0; y < grid.rows(); ++y) {
        const char* row = grid.scr()[y];
        if (std::memchr(row, ' ', grid.cols()) != nullptr) {
            return true;
        }
    }
    return false;
}

// The counts and rows of a text with its carriage returns gone.
result parse(std::string& text, source* seen) {
    // Read wider than 16 bits so that a huge count is refused, not wrapped. The
    // space directives skip what each count's own conversion would. A zero byte
    // ends the string here as it ends a number in a stream: no count goes past it.
    long rows = 0;
    long cols = 0;
    int rowsAt = -1;
    int rowsEnd = -1;
    int colsAt = -1;
    int colsEnd = -1;
    if (std::sscanf(text.c_str(), " %n%li%n %n%li%n", &rowsAt, &rows, &rowsEnd, &colsAt, &cols,
                    &colsEnd) != 2) {
        return refusal("the file does not begin with the row and column counts");
    }
    if (const char* fault = sizeFault(rows, cols)) {
        return refusal(fault);
    }
    const auto width = static_cast<std::uint16_t>(cols);
    // The one character after the column count is skipped, whatever it is.
    const std::size_t gridAt = std::min(text.size(), static_cast<std::size_t>(colsEnd) + 1);
    result r;
    r.grid = rowTable(static_cast<std::uint16_t>(rows), width);
    if (seen != nullptr) {
        seen->rowsAt = static_cast<std::size_t>(rowsAt);
        seen->rowsEnd = static_cast<std::size_t>(rowsEnd);
        seen->colsAt = static_cast<std::size_t>(colsAt);
        seen->colsEnd = static_cast<std::size_t>(colsEnd);
        seen->gridAt = gridAt;
        seen->rowAt.clear();
    }
    // As fgets with the limit cols + 2: up to and with a line feed, at most
    // cols + 1 characters, nothing at all once the text has ended.
    std::size_t at = gridAt;
    for (std::uint16_t y = 0; y < r.grid.rows() && at < text.size(); ++y) {
        const std::size_t room = std::min<std::size_t>(width + std::size_t{1}, text.size() - at);
        const void* lineFeed = std::memchr(text.data() + at, '\n', room);
        const std::size_t take = lineFeed == nullptr
                                     ? room
                                     : static_cast<std::size_t>(static_cast<const char*>(lineFeed) -
                                                                (text.data() + at)) +
                                           1;
        std::memcpy(r.grid.scr()[y], text.data() + at, take);
        if (seen != nullptr) {
            seen->rowAt.push_back(at);
        }
        at += take;
    }
    if (seen != nullptr) {
        seen->gridEnd = at;
    }
    if (!hasFreeCell(r.grid)) {
        return refusal("no free cell in the maze");
    }
    r.what = outcome::loaded;
    return r;
}

result readOpen(int fd, source* seen) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return openFault(errno);
    }
    if (const char* fault = kindFault(st.st_mode)) {
        return refusal(fault);
    }
    // Opened without waiting, in case it was something else then; it reads as any file now.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    std::string bytes;
    bytes.reserve(std::min(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)), FILE_LIMIT) +
                  1);
    switch (readBytes(fd, bytes)) {
    case readStatus::failed: {
        result r;
        r.what = outcome::unreadable;
        return r;
    }
    case readStatus::tooLarge:
        return refusal("the file is too large: a stage file has at most 266240 bytes");
    case readStatus::complete:
        break;
    }
    if (seen != nullptr) {
        seen->raw = bytes;
    }
    std::erase(bytes, '\r');
    result r = parse(bytes, seen);
    if (seen != nullptr) {
        seen->text = std::move(bytes);
    }
    return r;
}

} // namespace

result read(const char* name, source* seen) {
    try {
        // Looked at before it is opened, so that no device is ever opened.
        struct stat st {};
        if (::stat(name, &st) != 0) {
            return openFault(errno);
        }
        if (const char* fault = kindFault(st.st_mode)) {
            return refusal(fault);
        }
        int fd = -1;
        do {
            fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            return openFault(errno);
        }
        const descriptor file(fd);
        return readOpen(file.get(), seen);
    } catch (const std::bad_alloc&) {
        return refusal("there is not enough memory to load it");
    }
}

} // namespace stage
