#include "stage/stage_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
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

std::string fileName(std::uint16_t stage) {
    return std::string("stage_") + nameChar(stage) + ".txt";
}

std::string_view textReader::ahead() {
    while (why == end::notYet && (at < got || fill())) {
        // Carriage returns are taken, and dropped.
        if (block[at] == '\r' && taken < FILE_LIMIT) {
            take(1);
            continue;
        }
        if (block[at] == '\x1A') {
            why = end::ctrlZ;
            break;
        }
        if (taken == FILE_LIMIT) {
            why = end::tooLarge;
            break;
        }
        // Found once for the run, however often it is asked for: up to the
        // next carriage return, before the block's Ctrl-Z, within the limit.
        if (runEnd <= at) {
            const std::size_t most = std::min(ctrlZAt - at, FILE_LIMIT - taken);
            const void* cr = std::memchr(block + at, '\r', most);
            runEnd = cr == nullptr ? at + most
                                   : static_cast<std::size_t>(static_cast<const char*>(cr) - block);
        }
        return {block + at, runEnd - at};
    }
    return {};
}

bool textReader::fill() {
    const std::size_t room = FILE_LIMIT + 1 - fetched;
    if (room == 0) {
        why = end::tooLarge;
        return false;
    }
    const std::ptrdiff_t n = from.read(block, std::min(sizeof block, room));
    if (n <= 0) {
        why = n == 0 ? end::endOfFile : end::failed;
        return false;
    }
    at = 0;
    runEnd = 0;
    got = static_cast<std::size_t>(n);
    // Looked for once a block: the text ends there.
    const void* ctrlZ = std::memchr(block, '\x1A', got);
    ctrlZAt =
        ctrlZ == nullptr ? got : static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - block);
    fetched += got;
    return true;
}

std::ptrdiff_t fileBytes::read(char* to, std::size_t most) {
    for (;;) {
        const ssize_t n = ::read(fd, to, most);
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

std::ptrdiff_t memoryBytes::read(char* to, std::size_t most) {
    const std::size_t n = std::min(most, rest.size());
    rest.copy(to, n);
    rest.remove_prefix(n);
    return static_cast<std::ptrdiff_t>(n);
}

descriptor::~descriptor() {
    if (fd >= 0) {
        ::close(fd);
    }
}

namespace {

bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The value of c as a digit, or 16 for none.
unsigned digitValue(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) {
        return static_cast<unsigned>((c | 0x20) - 'a' + 10);
    }
    return 16;
}

// The next byte of the text without taking it, or -1 when it has ended.
int peek(textReader& in) {
    const std::string_view text = in.ahead();
    return text.empty() ? -1 : static_cast<unsigned char>(text[0]);
}

bool isDigit(int c, unsigned base) {
    return c >= 0 && digitValue(static_cast<char>(c)) < base;
}

// Takes the digits of `base` ahead; their value, held at 2^63 when they go
// past it: beyond that, every count reads as one of the 64-bit limits.
std::uint64_t takeDigits(textReader& in, unsigned base) {
    constexpr std::uint64_t past = std::uint64_t{1} << 63;
    std::uint64_t value = 0;
    for (std::string_view text; !(text = in.ahead()).empty();) {
        std::size_t n = 0;
        for (; n < text.size() && digitValue(text[n]) < base; ++n) {
            const unsigned digit = digitValue(text[n]);
            value = value > (past - digit) / base ? past : value * base + digit;
        }
        in.take(n);
        if (n < text.size()) {
            break;
        }
    }
    return value;
}

} // namespace

void skipSpace(textReader& in) {
    for (std::string_view text; !(text = in.ahead()).empty();) {
        std::size_t n = 0;
        while (n < text.size() && isSpace(text[n])) {
            ++n;
        }
        in.take(n);
        if (n < text.size()) {
            return;
        }
    }
}

count takeNumber(textReader& in) {
    count c;
    int next = peek(in);
    const bool negative = next == '-';
    if (next == '+' || next == '-') {
        in.take(1);
        next = peek(in);
    }
    unsigned base = 10;
    if (next == '0') {
        in.take(1);
        c.found = true;
        base = 8;
        next = peek(in);
        if (next == 'x' || next == 'X') {
            in.take(1);
            base = 16;
            next = peek(in);
        }
    }
    if (!isDigit(next, base)) {
        return c;
    }
    c.found = true;
    const std::uint64_t magnitude = takeDigits(in, base);
    constexpr std::uint64_t most = std::numeric_limits<std::int64_t>::max();
    if (negative) {
        c.value = magnitude > most ? std::numeric_limits<std::int64_t>::min()
                                   : -static_cast<std::int64_t>(magnitude);
    } else {
        c.value = magnitude > most ? std::numeric_limits<std::int64_t>::max()
                                   : static_cast<std::int64_t>(magnitude);
    }
    return c;
}

std::size_t rowPart(std::string_view text, std::size_t room) {
    const std::size_t most = std::min(text.size(), room);
    const void* lineFeed = std::memchr(text.data(), '\n', most);
    return lineFeed == nullptr
               ? most
               : static_cast<std::size_t>(static_cast<const char*>(lineFeed) - text.data()) + 1;
}

namespace {

// The fault texts that give a limit, written once from the limits
// themselves. Each fits the console's line beside the name "stage_?.txt: ".
struct limitFaults {
    char tooManyRowsOrCols[96];
    char tooManyCells[96];
    char tooLarge[96];

    limitFaults() {
        std::snprintf(tooManyRowsOrCols, sizeof tooManyRowsOrCols,
                      "the maze is too large: at most %lld rows and %lld columns",
                      static_cast<long long>(MAX_ROWS), static_cast<long long>(MAX_COLS));
        std::snprintf(tooManyCells, sizeof tooManyCells,
                      "the maze is too large: rows x (columns + 2) must be at most %lld",
                      static_cast<long long>(GRID_LIMIT));
        std::snprintf(tooLarge, sizeof tooLarge,
                      "the file is too large: its counts and rows go past %zu bytes", FILE_LIMIT);
    }
};

const limitFaults& faults() {
    static const limitFaults texts;
    return texts;
}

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
    r.shortage = err == EMFILE || err == ENFILE || err == ENOMEM;
    return r;
}

result refusal(const char* fault) {
    result r;
    r.what = outcome::refused;
    r.fault = fault;
    return r;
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

result unreadable() {
    result r;
    r.what = outcome::unreadable;
    return r;
}

// A count as "%i" reads it: white space first.
count readCount(textReader& in) {
    skipSpace(in);
    return takeNumber(in);
}

// Reads one row as fgets with the limit room + 1 would: up to and with a
// line feed, at most room bytes, nothing at all once the text has ended.
// Whether the row is whole: false when the text ended first.
bool readRow(textReader& in, char* row, std::size_t room) {
    for (std::size_t n = 0; n < room;) {
        const std::string_view ahead = in.ahead();
        if (ahead.empty()) {
            return false;
        }
        const std::size_t take = rowPart(ahead, room - n);
        std::memcpy(row + n, ahead.data(), take);
        in.take(take);
        n += take;
        if (row[n - 1] == '\n') {
            break;
        }
    }
    return true;
}

// The text ran out where the game needed more: only the end of the file or a
// Ctrl-Z is an end it takes; the limit and a failed read are faults.
bool takeEnd(const textReader& in, result& r) {
    switch (in.ended()) {
    case textReader::end::tooLarge:
        r = refusal(faults().tooLarge);
        return false;
    case textReader::end::failed:
        r = unreadable();
        return false;
    default:
        return true;
    }
}

result readStage(textReader& in) {
    const count rows = readCount(in);
    const count cols = rows.found ? readCount(in) : count{};
    // The one character after the column count is skipped, whatever it is.
    if (cols.found) {
        in.get();
    }
    result r;
    if (!takeEnd(in, r)) {
        return r;
    }
    if (!cols.found) {
        return refusal("the file does not begin with the row and column counts");
    }
    if (const char* fault = sizeFault(rows.value, cols.value)) {
        return refusal(fault);
    }
    r.grid =
        rowTable(static_cast<std::uint16_t>(rows.value), static_cast<std::uint16_t>(cols.value));
    for (std::uint16_t y = 0; y < r.grid.rows(); ++y) {
        if (!readRow(in, r.grid.scr()[y], r.grid.cols() + std::size_t{1})) {
            if (!takeEnd(in, r)) {
                return r;
            }
            break;
        }
    }
    if (!hasFreeCell(r.grid)) {
        return refusal("no free cell in the maze");
    }
    r.what = outcome::loaded;
    return r;
}

} // namespace

const char* sizeFault(std::int64_t rows, std::int64_t cols) {
    if (rows <= 0 || cols <= 0) {
        return "the maze has no rows or no columns";
    }
    if (rows > MAX_ROWS || cols > MAX_COLS) {
        return faults().tooManyRowsOrCols;
    }
    if (rows * (cols + 2) > GRID_LIMIT) {
        return faults().tooManyCells;
    }
    return nullptr;
}

result memoryShortage() {
    result r = refusal("there is not enough memory to load it");
    r.shortage = true;
    return r;
}

int open(const char* name, struct stat& opened, result& why) {
    // Looked at before it is opened, so that no device is ever opened.
    struct stat st {};
    if (::stat(name, &st) != 0) {
        why = openFault(errno);
        return -1;
    }
    if (const char* fault = kindFault(st.st_mode)) {
        why = refusal(fault);
        return -1;
    }
    int fd = -1;
    do {
        fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        why = openFault(errno);
        return -1;
    }
    // Opened without waiting, in case it was something else then; looked at
    // again, for it is what was opened that is read.
    if (::fstat(fd, &opened) != 0) {
        why = openFault(errno);
    } else if (const char* fault = kindFault(opened.st_mode)) {
        why = refusal(fault);
    } else {
        // It reads as any file now.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) {
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        }
        return fd;
    }
    ::close(fd);
    return -1;
}

result read(textReader& in) {
    try {
        return readStage(in);
    } catch (const std::bad_alloc&) {
        return memoryShortage();
    }
}

result read(const char* name) {
    struct stat opened {};
    result why;
    const descriptor file(open(name, opened, why));
    if (file.get() < 0) {
        return why;
    }
    fileBytes bytes(file.get());
    textReader in(bytes);
    return read(in);
}

} // namespace stage
