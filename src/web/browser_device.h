// The browser's console device: the page around the game. It draws the view's
// changed cells on the page's canvas, takes keys from the page's keyboard
// events, rests by yielding to the browser until a timer, a key or a change
// of the page's visibility wakes it, and holds the clock while the page is
// hidden. The page itself (its script, in page/) does the drawing, the sound
// and the choice of stages; this side decides what to tell it, and tells it
// every fact of the console and the game it needs: the view's size, each
// byte's glyph, the keys the game reads, the command each gives and how many
// wait at most, and at the end how the game ended.
#pragma once

#include "console/device.h"
#include "parts/game_clock.h"

#include <cstdint>
#include <ctime>

namespace web {

class browserDevice final : public console::device {
  public:
    // `commandOf` names the command the game takes a key code for, as a key
    // gives it, or is null for a code the game does not read.
    explicit browserDevice(const char* (*commandOf)(int code));

    void open() override;
    std::int32_t clock() override { return time.reading(); }
    std::time_t calendar() override { return std::time(nullptr); }
    void pump(console::keyQueue& keys) override;
    void rest(std::optional<std::int32_t> until, console::restEnd end) override;
    void present(const console::viewModel& view) override;
    void bell() override;
    [[noreturn]] void exit(int status, const console::ending& how) override;

  private:
    // Follows the page's visibility: a hidden page holds the clock.
    void followVisibility();

    parts::gameClock time;
    bool hidden = false;
    // What the page shows, cell by cell: only the cells that differ are sent.
    unsigned char shown[console::VIEW_ROWS][console::VIEW_COLS];
    // The changed cells of one present, as (index, byte) pairs.
    std::uint16_t changes[console::VIEW_ROWS * console::VIEW_COLS][2];
};

} // namespace web
