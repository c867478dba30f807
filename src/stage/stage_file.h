// Reading a stage file, shared by the game and the stage checker so that the
// two can never disagree about a file.
//
// A stage file is text: the row count and the column count (C integers: sign,
// octal 0.., hex 0x..), one character that is skipped, then one line per row.
// Carriage returns are dropped and a Ctrl-Z ends the text, so files written on
// any system read alike. Each row is read as fgets would, with the limit
// cols + 2, into cols + 2 zeroed bytes; the rows a file does not supply stay
// all zero: wall, and drawn as nothing. Reading stops where the last row
// ends: whatever follows, notes or anything else, is never read. A file the
// game cannot play is refused with the fault named instead of hanging in
// random placement or crashing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace stage {

// Cells are addressed by signed 16-bit coordinates, and random placement
// draws from 0 to 32767: a wider or taller grid would hold cells that no
// actor can stand on, and a free cell among them only could never be found.
constexpr long MAX_ROWS = 32767;
constexpr long MAX_COLS = 32767;
// Bytes of row strings one stage may take, rows x (cols + 2). Random placement
// draws cells until it hits a free one, so on a grid with a single free cell
// it needs about as many draws as the grid has cells: at this size a few
// milliseconds an actor, at sixteen million cells seconds with the game still.
constexpr long GRID_LIMIT = 262144;
// The most bytes of a file its counts and rows may take: the largest grid with
// CR-LF line ends, and room for a header and blank lines. Reading stops one
// byte past it, so no file costs more memory than that.
constexpr std::size_t FILE_LIMIT = GRID_LIMIT + 4096;

// What the game says of a file that opened but could not be read; a refusal
// is told as "<name>: <fault>".
constexpr const char* TROUBLE_READING = "Trouble reading file";

enum class outcome {
    loaded,
    // No such file: the game has run out of stages.
    missing,
    // The file opened but reading it failed.
    unreadable,
    // The game will not play it; fault says why.
    refused,
};

// The row table and its row strings, made with new[] as the game keeps them.
class rowTable {
  public:
    rowTable() = default;
    rowTable(std::uint16_t rows, std::uint16_t cols);
    ~rowTable();
    rowTable(rowTable&& other) noexcept;
    rowTable& operator=(rowTable&& other) noexcept;
    rowTable(const rowTable&) = delete;
    rowTable& operator=(const rowTable&) = delete;

    char** scr() const { return table; }
    std::uint16_t rows() const { return rowCount; }
    std::uint16_t cols() const { return colCount; }
    // Hands the table and its strings over; releaseRows frees them.
    char** release();

  private:
    char** table = nullptr;
    std::uint16_t rowCount = 0;
    std::uint16_t colCount = 0;
};

void releaseRows(char** scr, std::uint16_t rows);

// An open file descriptor, closed with its owner.
class descriptor {
  public:
    explicit descriptor(int fd) : fd(fd) {}
    ~descriptor();
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    int get() const { return fd; }

  private:
    int fd;
};

// The text of an open file as the game's stream gives it: carriage returns
// dropped and a Ctrl-Z ending it. The file is read a block at a time, and
// never more than FILE_LIMIT + 1 bytes of it; an interrupted read is resumed.
class textReader {
  public:
    enum class end { notYet, endOfFile, ctrlZ, tooLarge, failed };

    // With `raw`, each byte taken from the file is added to it, carriage
    // returns and all.
    explicit textReader(int fd, std::string* raw = nullptr) : fd(fd), raw(raw) {}

    // The text ahead, as far as the block read last goes, up to the next
    // carriage return or Ctrl-Z; the next block is read when none is left.
    // Empty once the text has ended. A byte past the first FILE_LIMIT of the
    // file ends it as too large, unless that byte is a Ctrl-Z.
    std::string_view ahead();
    // Takes the first n bytes of ahead(), n at most its size.
    void take(std::size_t n) {
        if (raw != nullptr) {
            raw->append(block + at, n);
        }
        at += n;
        taken += n;
    }
    // The next byte of the text, or -1 when it has ended.
    int get() {
        const std::string_view text = ahead();
        if (text.empty()) {
            return -1;
        }
        take(1);
        return static_cast<unsigned char>(text[0]);
    }
    // Where the bytes taken from now on go, if anywhere.
    void keep(std::string* to) { raw = to; }
    // Whether every byte read so far has been taken: the next get() reads.
    bool drained() const { return at == got; }
    // Why the text ended, or notYet.
    end ended() const { return why; }

  private:
    bool fill();

    int fd;
    std::string* raw;
    char block[4096];
    std::size_t at = 0;
    std::size_t got = 0;
    // Where the run of text from `at` ends, once it has been looked for.
    std::size_t runEnd = 0;
    // Bytes of the file taken, and read.
    std::size_t taken = 0;
    std::size_t fetched = 0;
    end why = end::notYet;
};

// The lines of a file from row 0 on, as its author sees them: through the
// rows the game reads and past them, up to the end of the text. Counted for
// tools, never kept.
struct lineTally {
    // Lines up to the last one that holds a byte, and the longest of them.
    std::size_t lines = 0;
    std::size_t longest = 0;
    // Bytes of the line the game's last row stands in that come after that
    // row's end: 0 when the rows end at a line end.
    std::size_t restOfLine = 0;
    // Whether the text ended within FILE_LIMIT bytes of the file, so that
    // every line was counted.
    bool whole = false;
};

// Where the reader found what it read, for tools that point into the file.
struct source {
    // The bytes of the file the game reads: up to where its last row ends.
    std::string raw;
    // The same without carriage returns: what the counts and rows are read from.
    std::string text;
    // Whether the text begins with the two counts, and what they say.
    bool counts = false;
    long rows = 0;
    long cols = 0;
    // Offsets in text of the two counts and of the byte after each.
    std::size_t rowsAt = 0;
    std::size_t rowsEnd = 0;
    std::size_t colsAt = 0;
    std::size_t colsEnd = 0;
    // Where row 0 begins, after the one character skipped.
    std::size_t gridAt = 0;
    // Where each row the text supplies begins; one entry per row read.
    std::vector<std::size_t> rowAt;
    // Where the last of them ends: row y holds the text up to the next row's start.
    std::size_t gridEnd = 0;
    // Whether a Ctrl-Z ended the text before the game had read all it
    // would: then it stands just after text.
    bool ctrlZ = false;
    // From gridAt on, once the counts are read.
    lineTally following;
    // The file as it was when it was opened.
    struct stat opened {};
};

struct result {
    outcome what = outcome::missing;
    // For a refusal: what follows "<name>: " in its message. Static text.
    const char* fault = nullptr;
    // The refusal is the reader's own: it ran short of memory or of
    // descriptors, which says nothing of the file.
    bool shortage = false;
    rowTable grid;
};

// Reads the stage file `name`. Opening never blocks, and anything but a
// regular file (or a link to one) is refused; an interrupted read is resumed.
// With `seen`, also tells where everything was found, and reads on past the
// rows to count the lines that follow them.
result read(const char* name, source* seen = nullptr);

// The character that stands for `stage` in "stage_?.txt": '0' plus the
// stage number, through the character codes and round again after 255.
char nameChar(std::uint16_t stage);

} // namespace stage
