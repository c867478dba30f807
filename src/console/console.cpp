// The text is a ring of TEXT_ROWS rows of VIEW_COLS bytes. The view is the
// VIEW_ROWS rows starting at slot `top`; scrolling moves `top` on by one and
// reuses the oldest slot for the new bottom row, so the text never holds more
// than its last TEXT_ROWS rows. Bytes are stored as written; how a byte looks
// is the device's business.
#include "console/console.h"

#include "console/clock_math.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace console {
namespace {

constexpr int TAB_WIDTH = 8;

class textModel final : public viewModel {
  public:
    textModel() { clear(); }

    const unsigned char* rowBytes(int r) const override { return rows[slot(r)]; }
    int rowsInUse() const override { return used; }
    int cursorCol() const override { return col; }
    int cursorRow() const override { return row; }

    int kept() const { return keptRows; }

    void clear() {
        std::memset(rows, ' ', sizeof rows);
        top = 0;
        keptRows = VIEW_ROWS;
        col = row = 1;
        used = 0;
    }

    void moveTo(int c, int r) {
        col = clamp(c, 1, VIEW_COLS);
        row = clamp(r, 1, VIEW_ROWS);
    }

    // Returns true when the byte changed what the view shows.
    bool write(unsigned char b) {
        switch (b) {
        case '\b':
            if (col == 1) {
                return false;
            }
            --col;
            rows[slot(row - 1)][col - 1] = ' ';
            return true;
        case '\t':
            do {
                store(' ');
            } while ((col - 1) % TAB_WIDTH != 0);
            return true;
        case '\n':
            col = 1;
            nextRow();
            return false;
        case '\r':
            col = 1;
            return false;
        case 0xFF:
            store(' ');
            return true;
        default:
            store(b);
            return true;
        }
    }

  private:
    static int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

    int slot(int r) const { return (top + r) % TEXT_ROWS; }

    void store(unsigned char b) {
        rows[slot(row - 1)][col - 1] = b;
        if (row > used) {
            used = row;
        }
        // Writing the last column moves the cursor on at once.
        if (col == VIEW_COLS) {
            col = 1;
            nextRow();
        } else {
            ++col;
        }
    }

    void nextRow() {
        if (row < VIEW_ROWS) {
            ++row;
            return;
        }
        top = (top + 1) % TEXT_ROWS;
        if (keptRows < TEXT_ROWS) {
            ++keptRows;
        }
        std::memset(rows[slot(VIEW_ROWS - 1)], ' ', VIEW_COLS);
        used = VIEW_ROWS;
    }

    unsigned char rows[TEXT_ROWS][VIEW_COLS];
    int top;
    int keptRows;
    int col;
    int row;
    int used;
};

textModel model;
keyQueue keys;
device* current = nullptr;
bool opened = false;
// Drawing (or a bell) the device has not been handed yet.
bool dirty = false;
// Whether a clock reading has been taken since, and which.
bool stamped = false;
std::int32_t pendingSince = 0;
std::uint32_t randState = 0;

// Drawing waits for the key test that ends the pass, so a pass reaches the
// terminal as one write. A wait that only reads the clock still shows it
// once the readings have moved on by more than a millisecond.
constexpr std::int32_t MOST_PENDING_MS = 1;

device& dev() {
    return currentDevice();
}

void ensureOpen() {
    if (!opened) {
        opened = true;
        dev().open();
    }
}

void flush() {
    if (dirty) {
        dirty = stamped = false;
        dev().present(model);
    }
}

void writeByte(unsigned char b) {
    if (b == '\a') {
        // The bell sounds after what was drawn before it, and goes out with what follows.
        flush();
        dev().bell();
        dirty = true;
        return;
    }
    if (model.write(b)) {
        dirty = true;
    }
}

void writeBytes(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        writeByte(static_cast<unsigned char>(s[i]));
    }
}

} // namespace

void clrscr() {
    ensureOpen();
    model.clear();
    dirty = true;
}

void gotoxy(int col, int row) {
    model.moveTo(col, row);
}

int putchar(int c) {
    ensureOpen();
    writeByte(static_cast<unsigned char>(c));
    return static_cast<unsigned char>(c);
}

int printf(const char* fmt, ...) {
    ensureOpen();
    char small[256];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(small, sizeof small, fmt, args);
    va_end(args);
    if (n < 0) {
        return n;
    }
    if (static_cast<std::size_t>(n) < sizeof small) {
        writeBytes(small, static_cast<std::size_t>(n));
        return n;
    }
    std::string large(static_cast<std::size_t>(n) + 1, '\0');
    va_start(args, fmt);
    std::vsnprintf(large.data(), large.size(), fmt, args);
    va_end(args);
    writeBytes(large.data(), static_cast<std::size_t>(n));
    return n;
}

int puts(const char* s) {
    ensureOpen();
    const std::size_t n = std::strlen(s);
    writeBytes(s, n);
    writeByte('\n');
    return 1;
}

int kbhit() {
    ensureOpen();
    flush();
    dev().pump(keys);
    return keys.empty() ? 0 : 1;
}

// A key that kbhit reported is taken from the queue without asking the
// device again: a pass reads the device once.
int getch() {
    ensureOpen();
    flush();
    while (keys.empty()) {
        dev().rest(std::nullopt, restEnd::deadlineOrKey);
        dev().pump(keys);
    }
    return keys.pop();
}

int tolower(int c) {
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

std::int32_t clock() {
    const std::int32_t now = dev().clock();
    if (!dirty) {
        return now;
    }
    if (!stamped) {
        stamped = true;
        pendingSince = now;
    } else if (clockSince(now, pendingSince) > MOST_PENDING_MS) {
        flush();
        // Handing it over may have taken a while.
        return dev().clock();
    }
    return now;
}

void rest(std::int32_t until) {
    ensureOpen();
    flush();
    dev().rest(until, restEnd::deadlineOrKey);
}

void restWithoutKeys(std::int32_t until) {
    ensureOpen();
    flush();
    dev().rest(until, restEnd::deadlineOnly);
}

std::time_t time(std::time_t* t) {
    const std::time_t now = dev().calendar();
    if (t != nullptr) {
        *t = now;
    }
    return now;
}

void srand(unsigned seed) {
    randState = static_cast<std::uint16_t>(seed);
}

int rand() {
    randState = randState * 22695477u + 1u;
    return static_cast<int>((randState >> 16) & 0x7FFF);
}

void exit(int status, const ending& how) {
    flush();
    dev().exit(status, how);
    // A device's exit never comes back; make sure of it.
    std::abort();
}

void useDevice(device* d) {
    current = d;
}

device& currentDevice() {
    if (current == nullptr) {
        // A program that forgot to install its device: nowhere to draw or read.
        std::abort();
    }
    return *current;
}

void reset() {
    model.clear();
    keys.clear();
    opened = false;
    dirty = stamped = false;
    randState = 0;
}

const viewModel& view() {
    return model;
}

int rowsKept() {
    return model.kept();
}

} // namespace console
