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
        // Found once for the run, however often it is asked for.
        if (runEnd <= at) {
            const std::size_t most = std::min(got - at, FILE_LIMIT - taken);
            const char* end = block + at + most;
            for (const char stop : {'\r', '\x1A'}) {
                if (const void* found = std::memchr(block + at, stop, most)) {
                    end = std::min(end, static_cast<const char*>(found));
                }
            }
            runEnd = static_cast<std::size_t>(end - block);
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
    for (;;) {
        const ssize_t n = ::read(fd, block, std::min(sizeof block, room));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            why = n == 0 ? end::endOfFile : end::failed;
            return false;
        }
        at = 0;
        runEnd = 0;
        got = static_cast<std::size_t>(n);
        fetched += got;
        return true;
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
    r.shortage = err == EMFILE || err == ENFILE || err == ENOMEM;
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

const char* const TOO_LARGE = "the file is too large: its counts and rows go past 266240 bytes";

result unreadable() {
    result r;
    r.what = outcome::unreadable;
    return r;
}

// The counts at the start of the text, as the game's stream reads them: wider
// than 16 bits, so that a huge count is refused, not wrapped. The space
// directives skip what each count's own conversion would. A zero byte ends
// the string here as it ends a number in a stream: no count goes past it.
struct counts {
    int found = 0;
    long rows = 0;
    long cols = 0;
    int rowsAt = -1;
    int rowsEnd = -1;
    int colsAt = -1;
    int colsEnd = -1;
};

counts scanCounts(const std::string& text) {
    counts c;
    c.found = std::sscanf(text.c_str(), " %n%li%n %n%li%n", &c.rowsAt, &c.rows, &c.rowsEnd,
                          &c.colsAt, &c.cols, &c.colsEnd);
    return c;
}

// Whether more text could change what scanCounts found in `text`: not once
// the byte its answer rests on is there. That is the byte after the column
// count, or the one a count failed at, past its sign and its 0x if it has
// them: some C libraries fail a 0x that no hex digit follows yet.
bool settled(const counts& c, const std::string& text) {
    const auto failedAt = [&text](int at) {
        auto i = static_cast<std::size_t>(at);
        if (at < 0 || i >= text.size()) {
            return text.size();
        }
        i += text[i] == '+' || text[i] == '-';
        if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) {
            i += 2;
        }
        return i;
    };
    const std::size_t last = c.found == 2   ? static_cast<std::size_t>(c.colsEnd)
                             : c.found == 1 ? failedAt(c.colsAt)
                                            : failedAt(c.rowsAt);
    return last < text.size();
}

bool isSpace(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Takes text into `head` until the counts are settled or the text ends. They
// are looked for at the end of each word, at a zero byte and where a block
// ends; what was taken past the byte that settled them is the rows' start.
counts readCounts(textReader& in, std::string& head) {
    for (;;) {
        const int c = in.get();
        if (c < 0) {
            return scanCounts(head);
        }
        head.push_back(static_cast<char>(c));
        const bool wordEnds = (isSpace(c) || c == 0) && head.size() > 1 &&
                              !isSpace(static_cast<unsigned char>(head[head.size() - 2]));
        if (wordEnds || in.drained()) {
            const counts found = scanCounts(head);
            if (settled(found, head)) {
                return found;
            }
        }
    }
}

// Counts the lines fed to it as lineTally tells them.
class lineCounter {
  public:
    void add(std::string_view text) {
        while (const void* lineFeed = std::memchr(text.data(), '\n', text.size())) {
            const auto n =
                static_cast<std::size_t>(static_cast<const char*>(lineFeed) - text.data());
            length += n;
            endLine();
            text.remove_prefix(n + 1);
        }
        length += text.size();
    }
    lineTally finish() {
        if (length > 0) {
            endLine();
        }
        return tally;
    }
    lineTally tally;

  private:
    void endLine() {
        ++seen;
        if (length > 0) {
            tally.lines = seen;
            tally.longest = std::max(tally.longest, length);
        }
        length = 0;
    }
    std::size_t seen = 0;
    std::size_t length = 0;
};

// The text after the counts: what the header took beyond them first, then
// the file. With `kept`, the bytes taken from the file are added to it.
class gridText {
  public:
    gridText(textReader& in, const std::string& head, std::size_t at, std::string* kept)
        : in(in), head(head), at(at), kept(kept) {}
    std::string_view ahead() {
        if (at < head.size()) {
            return std::string_view(head).substr(at);
        }
        return in.ahead();
    }
    // Takes the first n bytes of `text`, what ahead() gave.
    void take(std::string_view text, std::size_t n) {
        if (at >= head.size()) {
            if (kept != nullptr) {
                kept->append(text.data(), n);
            }
            in.take(n);
        }
        at += n;
    }
    // The offset in the text of the next byte.
    std::size_t offset() const { return at; }

  private:
    textReader& in;
    const std::string& head;
    std::size_t at;
    std::string* kept;
};

// Reads the rows as fgets with the limit cols + 2 would: up to and with a
// line feed, at most cols + 1 bytes, nothing at all once the text has ended.
// Whether the text ran out before the last row was whole.
bool readRows(gridText& text, rowTable& grid, source* seen) {
    const std::size_t room = grid.cols() + std::size_t{1};
    for (std::uint16_t y = 0; y < grid.rows(); ++y) {
        char* row = grid.scr()[y];
        for (std::size_t n = 0; n < room;) {
            const std::string_view ahead = text.ahead();
            if (ahead.empty()) {
                return true;
            }
            if (n == 0 && seen != nullptr) {
                seen->rowAt.push_back(text.offset());
            }
            std::size_t take = std::min(ahead.size(), room - n);
            const void* lineFeed = std::memchr(ahead.data(), '\n', take);
            if (lineFeed != nullptr) {
                take =
                    static_cast<std::size_t>(static_cast<const char*>(lineFeed) - ahead.data()) + 1;
            }
            std::memcpy(row + n, ahead.data(), take);
            text.take(ahead, take);
            n += take;
            if (lineFeed != nullptr) {
                break;
            }
        }
    }
    return false;
}

// After the game's part of the file, the rest of the text, for seen->following.
void countFollowing(textReader& in, source& seen) {
    // The file's bytes beyond the game's part are counted, never kept.
    in.keep(nullptr);
    lineCounter lines;
    const std::string_view text(seen.text);
    lines.add(text.substr(seen.gridAt, seen.gridEnd - seen.gridAt));
    bool inLastRow = seen.gridEnd > seen.gridAt && text[seen.gridEnd - 1] != '\n';
    const auto add = [&](std::string_view more) {
        if (inLastRow) {
            const std::size_t lineFeed = more.find('\n');
            inLastRow = lineFeed == std::string_view::npos;
            lines.tally.restOfLine += inLastRow ? more.size() : lineFeed;
        }
        lines.add(more);
    };
    add(text.substr(seen.gridEnd));
    for (std::string_view more; !(more = in.ahead()).empty();) {
        add(more);
        in.take(more.size());
    }
    seen.following = lines.finish();
    seen.following.whole =
        in.ended() == textReader::end::endOfFile || in.ended() == textReader::end::ctrlZ;
}

// Cuts text, and raw with it, back to where the game stopped reading: what
// the counts took past the rows' end. Otherwise raw ends where the game's
// reading did, carriage returns it passed on the way to the end included.
void keepGamesPart(source& seen) {
    if (seen.gridEnd == seen.text.size()) {
        return;
    }
    std::size_t rawEnd = 0;
    for (std::size_t n = 0; n < seen.gridEnd; ++rawEnd) {
        n += seen.raw[rawEnd] != '\r';
    }
    seen.text.resize(seen.gridEnd);
    seen.raw.resize(rawEnd);
}

void noteCounts(source& seen, const counts& c, std::size_t gridAt) {
    seen.counts = true;
    seen.rows = c.rows;
    seen.cols = c.cols;
    seen.rowsAt = static_cast<std::size_t>(c.rowsAt);
    seen.rowsEnd = static_cast<std::size_t>(c.rowsEnd);
    seen.colsAt = static_cast<std::size_t>(c.colsAt);
    seen.colsEnd = static_cast<std::size_t>(c.colsEnd);
    seen.gridAt = gridAt;
    seen.gridEnd = gridAt;
}

// Tells where the game's reading ended, then counts the lines that follow.
void finishSeen(textReader& in, source* seen, std::size_t gridEnd, bool ranOut) {
    if (seen == nullptr) {
        return;
    }
    seen->gridEnd = gridEnd;
    seen->ctrlZ = ranOut && in.ended() == textReader::end::ctrlZ;
    countFollowing(in, *seen);
    keepGamesPart(*seen);
}

// The text ran out where the game needed more: only the end of the file or a
// Ctrl-Z is an end it takes; the limit and a failed read are faults.
bool takeEnd(const textReader& in, result& r) {
    switch (in.ended()) {
    case textReader::end::tooLarge:
        r = refusal(TOO_LARGE);
        return false;
    case textReader::end::failed:
        r = unreadable();
        return false;
    default:
        return true;
    }
}

result readText(int fd, source* seen) {
    textReader in(fd, seen != nullptr ? &seen->raw : nullptr);
    std::string head;
    const counts found = readCounts(in, head);
    result r;
    if (!settled(found, head) && !takeEnd(in, r)) {
        return r;
    }
    if (seen != nullptr) {
        seen->text = head;
        seen->ctrlZ = in.ended() == textReader::end::ctrlZ;
    }
    if (found.found != 2) {
        return refusal("the file does not begin with the row and column counts");
    }
    // The one character after the column count is skipped, whatever it is.
    const std::size_t gridAt = std::min(head.size(), static_cast<std::size_t>(found.colsEnd) + 1);
    if (seen != nullptr) {
        noteCounts(*seen, found, gridAt);
    }
    if (const char* fault = sizeFault(found.rows, found.cols)) {
        finishSeen(in, seen, gridAt, false);
        return refusal(fault);
    }
    r.grid =
        rowTable(static_cast<std::uint16_t>(found.rows), static_cast<std::uint16_t>(found.cols));
    if (seen != nullptr) {
        // As much as the rows can take, so that the text grows in one step.
        const auto most = std::min<std::size_t>(
            gridAt + static_cast<std::size_t>(found.rows * (found.cols + 1)), FILE_LIMIT);
        seen->text.reserve(most);
        seen->raw.reserve(most);
    }
    gridText text(in, head, gridAt, seen != nullptr ? &seen->text : nullptr);
    const bool ranOut = readRows(text, r.grid, seen);
    if (ranOut && !takeEnd(in, r)) {
        return r;
    }
    finishSeen(in, seen, text.offset(), ranOut);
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
    if (seen != nullptr) {
        seen->opened = st;
    }
    // Opened without waiting, in case it was something else then; it reads as any file now.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return readText(fd, seen);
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
        result r = refusal("there is not enough memory to load it");
        r.shortage = true;
        return r;
    }
}

} // namespace stage
