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
// random placement or crashing. The counts are read in 64 bits whatever the
// width of `long`, so that every build reads a file alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <sys/stat.h>

namespace stage {

// Cells are addressed by signed 16-bit coordinates, and random placement
// draws from 0 to 32767: a wider or taller grid would hold cells that no
// actor can stand on, and a free cell among them only could never be found.
constexpr std::int64_t MAX_ROWS = 32767;
constexpr std::int64_t MAX_COLS = 32767;
// Bytes of row strings one stage may take, rows x (cols + 2). Random placement
// draws cells until it hits a free one, so on a grid with a single free cell
// it needs about as many draws as the grid has cells: at this size a few
// milliseconds an actor, at sixteen million cells seconds with the game still.
constexpr std::int64_t GRID_LIMIT = 262144;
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

// Where the bytes of a stage file come from: an open file, or bytes already
// in memory. The reader reads them the same from either.
class byteSource {
  public:
    // Up to `most` bytes into `to`: how many, 0 at the end, -1 when reading failed.
    virtual std::ptrdiff_t read(char* to, std::size_t most) = 0;
    // The bytes the reader took of what read() gave, in order, carriage
    // returns and all: a tool that wants the file's own bytes keeps them.
    virtual void took(std::string_view) {}

  protected:
    byteSource() = default;
    ~byteSource() = default;
    byteSource(const byteSource&) = default;
    byteSource& operator=(const byteSource&) = default;
};

// The bytes of an open file; an interrupted read is resumed.
class fileBytes : public byteSource {
  public:
    explicit fileBytes(int fd) : fd(fd) {}
    std::ptrdiff_t read(char* to, std::size_t most) override;

  private:
    int fd;
};

// Bytes in memory, as a file that holds them would give them.
class memoryBytes : public byteSource {
  public:
    explicit memoryBytes(std::string_view bytes) : rest(bytes) {}
    std::ptrdiff_t read(char* to, std::size_t most) override;

  private:
    std::string_view rest;
};

// The text of a file as the game's stream gives it: carriage returns
// dropped and a Ctrl-Z ending it. The bytes are read a block at a time, and
// never more than FILE_LIMIT + 1 of them.
class textReader {
  public:
    enum class end { notYet, endOfFile, ctrlZ, tooLarge, failed };

    explicit textReader(byteSource& from) : from(from) {}

    // The text ahead, as far as the block read last goes, up to the next
    // carriage return or Ctrl-Z; the next block is read when none is left.
    // Empty once the text has ended. A byte past the first FILE_LIMIT of the
    // file ends it as too large, unless that byte is a Ctrl-Z.
    std::string_view ahead();
    // Takes the first n bytes of ahead(), n at most its size.
    void take(std::size_t n) {
        from.took({block + at, n});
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
    // Bytes of the file taken so far, carriage returns included.
    std::size_t offset() const { return taken; }
    // Why the text ended, or notYet.
    end ended() const { return why; }

  private:
    bool fill();

    byteSource& from;
    char block[4096];
    std::size_t at = 0;
    std::size_t got = 0;
    // Where the run of text from `at` ends, once it has been looked for.
    std::size_t runEnd = 0;
    // Where the block's first Ctrl-Z stands, or got.
    std::size_t ctrlZAt = 0;
    // Bytes of the file taken, and read.
    std::size_t taken = 0;
    std::size_t fetched = 0;
    end why = end::notYet;
};

// The steps of the game's read, for a tool that goes over the same text:
// the counts are C integers read as "%i" reads them into a 64-bit long, and
// the rows as fgets reads lines.

// Takes the white space ahead.
void skipSpace(textReader& in);

struct count {
    bool found = false;
    // Held at the 64-bit limits when the digits go past them, as strtol holds them.
    std::int64_t value = 0;
};

// Takes a sign and digits from the next byte on: 0x and hex digits, 0 and
// octal digits, or decimal digits. A 0x with no hex digit after it reads as
// 0; a sign with no digit after it is taken, and no count is found.
count takeNumber(textReader& in);

// The bytes of `text` a row takes with room for `room` more: up to and with
// the first line feed, at most `room`.
std::size_t rowPart(std::string_view text, std::size_t room);

// The fault that keeps the game from playing a grid of this size, or nullptr.
const char* sizeFault(std::int64_t rows, std::int64_t cols);

struct result {
    outcome what = outcome::missing;
    // For a refusal: what follows "<name>: " in its message. Static text.
    const char* fault = nullptr;
    // The refusal is the reader's own: it ran short of memory or of
    // descriptors, which says nothing of the file.
    bool shortage = false;
    rowTable grid;
};

// The refusal of a file that memory ran out reading.
result memoryShortage();

// Opens the stage file `name` to read, as the game does: opening never
// blocks, and anything but a regular file (or a link to one) is refused.
// The descriptor, with `opened` the file as it was then; or -1, with `why`
// telling what the game makes of that.
int open(const char* name, struct stat& opened, result& why);

// Reads a stage from the text ahead of `in`, as the game does: the counts,
// the one character after them, and the rows. Reading stops where the last
// row ends.
result read(textReader& in);

// Reads the stage file `name`.
result read(const char* name);

// The character that stands for `stage` in "stage_?.txt": '0' plus the
// stage number, through the character codes and round again after 255.
char nameChar(std::uint16_t stage);
// The file the game reads for `stage`: "stage_?.txt" with its nameChar for the ?.
std::string fileName(std::uint16_t stage);

} // namespace stage
