// Stage files and the grid read from them.
//
// A stage file is text: the row count and the column count (C integers: sign,
// octal 0.., hex 0x..), one character that is skipped, then one line per row.
// Carriage returns are dropped and a Ctrl-Z ends the text, so files written on
// any system read alike. Each row is read with fgets into scCols + 2 zeroed
// bytes and printed as read; the rows a file does not supply stay all zero:
// wall, and drawn as nothing. A file the game cannot play is refused with a
// one-line message instead of hanging in getRndCoords or crashing.
#include "screen.h"

#include "console.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Enough for any maze that fits in memory; a file that never ends is cut here.
constexpr std::size_t READ_CAP = std::size_t{32} << 20;
// Bytes of row strings one stage may take. Random placement draws cells until
// it hits a free one, so on a grid with a single free cell it needs about as
// many draws as the grid has cells: at this size a few milliseconds an actor,
// at sixteen million cells seconds with the game standing still.
constexpr long long GRID_CAP = 1ll << 18;
// Cells are addressed by signed 16-bit coordinates, and random placement
// draws from 0 to 32767: a wider or taller grid would hold cells that no
// actor can stand on, and a free cell among them only could never be found.
constexpr long MAX_ROWS = 32767;
constexpr long MAX_COLS = 32767;

struct fileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using fileHandle = std::unique_ptr<std::FILE, fileCloser>;
using rowString = std::unique_ptr<char[]>;

// The file as the text reader sees it. Reading stops at the first Ctrl-Z,
// so what follows it is never read and cannot fail the load.
std::string readText(std::FILE* f) {
    std::string text;
    char chunk[4096];
    std::size_t total = 0;
    while (total < READ_CAP) {
        const std::size_t want = std::min(sizeof chunk, READ_CAP - total);
        const std::size_t got = std::fread(chunk, 1, want, f);
        total += got;
        for (std::size_t i = 0; i < got; ++i) {
            if (chunk[i] == '\x1A') {
                return text;
            }
            if (chunk[i] != '\r') {
                text.push_back(chunk[i]);
            }
        }
        if (got < want) {
            break;
        }
    }
    return text;
}

[[noreturn]] void refuse(const char* name, const char* fault) {
    console::clrscr();
    console::puts((std::string(name) + ": " + fault).c_str());
    console::exit(1);
}

// The fault that keeps the game from playing a grid of this size, or nullptr.
const char* sizeFault(long rows, long cols) {
    if (rows <= 0 || cols <= 0) {
        return "the maze has no rows or no columns";
    }
    if (rows > MAX_ROWS || cols > MAX_COLS || rows * (cols + 2) > GRID_CAP) {
        return "the maze is too large";
    }
    return nullptr;
}

bool hasFreeCell(const std::vector<rowString>& rows, std::uint16_t cols) {
    for (const rowString& row : rows) {
        for (std::uint16_t x = 0; x < cols; ++x) {
            if (row[x] == ' ') {
                return true;
            }
        }
    }
    return false;
}

void releaseGrid(char** scr, std::uint16_t rows) {
    if (scr == nullptr) {
        return;
    }
    for (std::uint16_t i = 0; i < rows; ++i) {
        delete[] scr[i];
    }
    delete[] scr;
}

} // namespace

screenCls::screenCls() {
    stage = 1;
    if (LoadStage()) {
        console::exit(0);
    }
}

screenCls::~screenCls() {
    releaseGrid(scr, scRows);
}

char* screenCls::GetStageName() {
    static char name[] = "stage_?.txt";
    name[6] = static_cast<char>(static_cast<unsigned char>((stage & 0xFF) + 0x30));
    return name;
}

int screenCls::LoadStage() {
    const char* name = GetStageName();
    const fileHandle file(std::fopen(name, "r"));
    if (!file) {
        return 1;
    }
    std::string text = readText(file.get());
    if (std::ferror(file.get())) {
        console::clrscr();
        console::puts("Trouble reading file");
        console::exit(1);
    }

    // An empty text gives a stream that is at its end at once.
    const fileHandle in(fmemopen(text.data(), text.size(), "r"));
    if (!in) {
        refuse(name, "the file cannot be read into memory");
    }
    // Read wider than 16 bits so that a huge count is refused, not wrapped.
    long rows = 0;
    long cols = 0;
    const int gotRows = std::fscanf(in.get(), "%li", &rows);
    const int gotCols = std::fscanf(in.get(), "%li%*c", &cols);
    if (gotRows != 1 || gotCols != 1) {
        refuse(name, "the file does not begin with the row and column counts");
    }
    if (const char* fault = sizeFault(rows, cols)) {
        refuse(name, fault);
    }

    const auto width = static_cast<std::uint16_t>(cols);
    const int limit = width + 2;
    std::vector<rowString> grid;
    grid.reserve(static_cast<std::size_t>(rows));
    bool more = true;
    for (long i = 0; i < rows; ++i) {
        // Zeroed, so a line that ends early, or never comes, leaves wall.
        grid.emplace_back(new char[static_cast<std::size_t>(limit)]());
        more = more && std::fgets(grid.back().get(), limit, in.get()) != nullptr;
    }
    if (!hasFreeCell(grid, width)) {
        refuse(name, "no free cell in the maze");
    }

    char** table = new char*[grid.size()];
    for (std::size_t i = 0; i < grid.size(); ++i) {
        table[i] = grid[i].release();
    }
    // The old grid goes with its own row count.
    releaseGrid(scr, scRows);
    scr = table;
    scRows = static_cast<std::uint16_t>(rows);
    scCols = width;
    console::clrscr();
    for (std::uint16_t i = 0; i < scRows; ++i) {
        console::printf("%s", scr[i]);
    }
    return 0;
}

void screenCls::getRndCoords(std::int16_t& x, std::int16_t& y) {
    do {
        x = static_cast<std::int16_t>(static_cast<unsigned>(console::rand()) % scCols);
        y = static_cast<std::int16_t>(static_cast<unsigned>(console::rand()) % scRows);
    } while (onWall(x, y));
}

int screenCls::DeadEnd(int x, int y, int addx, int addy) const {
    for (;;) {
        x += addx;
        y += addy;
        if (onWall(x, y)) {
            return 1;
        }
        if (!onWall(x + addy, y + addx)) {
            return 0;
        }
        if (!onWall(x - addy, y - addx)) {
            return 0;
        }
    }
}
