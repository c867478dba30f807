// The text console the game plays on, with its clock and random generator.
//
// The console keeps a text 80 columns wide that holds its last 400 rows, and a
// view of 80x25 onto it with a cursor. Game code writes bytes at the cursor and
// reads keys from a queue of at most 64 codes; it never sees how they get to a
// screen. That is the business of a device: the real terminal for the program,
// a virtual one in tests. Drawing is handed to the device at the next key test
// or exit, so a whole pass shows at once, or when it has waited through more
// than a millisecond of clock readings, so a wait on the clock alone shows it too.
#pragma once

#include <cstdint>
#include <ctime>

namespace console {

constexpr int VIEW_COLS = 80;
constexpr int VIEW_ROWS = 25;
constexpr int TEXT_ROWS = 400;
constexpr int KEY_QUEUE_LEN = 64;

// ---- What the game calls -------------------------------------------------

void clrscr();
// 1-based, counted from the view's top-left; both coordinates are clamped to the view.
void gotoxy(int col, int row);
int putchar(int c);
int printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int puts(const char* s);
int kbhit();
int getch();
int tolower(int c);
std::int32_t clock();
std::time_t time(std::time_t* t);
void srand(unsigned seed);
int rand();
[[noreturn]] void exit(int status);

// ---- The key queue ---------------------------------------------------------

// Codes waiting to be read; a code pushed onto a full queue is dropped.
class keyQueue {
  public:
    void push(int code);
    bool empty() const { return count == 0; }
    bool full() const { return count == KEY_QUEUE_LEN; }
    int size() const { return count; }
    int pop();
    void clear() { head = count = 0; }

  private:
    unsigned char codes[KEY_QUEUE_LEN] = {};
    int head = 0;
    int count = 0;
};

// ---- The view, as a device sees it -----------------------------------------

struct viewModel {
    // Byte stored in the cell at 0-based column c and row r of the view.
    virtual unsigned char cell(int c, int r) const = 0;
    // Rows from the top that have held output since the last clear, 0 to VIEW_ROWS.
    virtual int rowsInUse() const = 0;
    // 1-based cursor position.
    virtual int cursorCol() const = 0;
    virtual int cursorRow() const = 0;

  protected:
    ~viewModel() = default;
};

// ---- Devices ------------------------------------------------------------

class device {
  public:
    virtual ~device() = default;
    // Called once, at the first clear, output or key call. A device that
    // cannot open ends the program itself.
    virtual void open() = 0;
    // Milliseconds since program start.
    virtual std::int32_t clock() = 0;
    virtual std::time_t calendar() = 0;
    // Handle pending events and move decoded key codes into the queue. Never waits.
    virtual void pump(keyQueue& keys) = 0;
    // Wait until pump may have something new; used by getch while the queue is empty.
    virtual void waitForInput() = 0;
    // Show the view as it is now; called only when it changed, or the bell
    // rang, since the last call.
    virtual void present(const viewModel& view) = 0;
    // The bell byte was written, after the drawing before it was presented;
    // it may wait for the next present.
    virtual void bell() = 0;
    [[noreturn]] virtual void exit(int status) = 0;
};

// The device the console talks to; the terminal unless another is installed.
void useDevice(device* d);
device& currentDevice();

// Start afresh: blank text, cursor home, empty queue, generator state 0, the
// device not yet opened. For tests and tools that run several games in one process.
void reset();

// Read access to the view, for devices and tests.
const viewModel& view();
// Rows of the text kept above and in the view, at most TEXT_ROWS.
int rowsKept();

} // namespace console
