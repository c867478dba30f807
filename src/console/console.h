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

#include "console/device.h"
#include "console/key_queue.h"

#include <cstdint>
#include <ctime>

namespace console {

constexpr int TEXT_ROWS = 400;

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
// Rest until the clock reads `until`, a key may have come, or the device has
// something to handle; what was drawn is shown first. It may end sooner, so
// callers look again.
void rest(std::int32_t until);
// The same, but keys do not end it: they wait, unread.
void restWithoutKeys(std::int32_t until);
std::time_t time(std::time_t* t);
void srand(unsigned seed);
int rand();
[[noreturn]] void exit(int status, const ending& how);

// The device the console talks to; the program installs the terminal before the game starts.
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
