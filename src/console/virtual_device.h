// A console device with no terminal behind it: a clock that tests move, keys
// scripted by time, the bell counted and exit caught, so that whole games can
// run unattended and be judged by what is left on the view.
#pragma once

#include "console/console.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace console {

// Thrown by virtualDevice::exit in place of ending the process.
struct exitCalled {
    int status;
};

// Thrown at a rest or a key test, where the game is whole, when a run has gone
// past the clock limit or waits for a key that will never come.
struct runawayGame {
    std::string why;
};

class virtualDevice : public device {
  public:
    // The clock moves on by stepPerRead milliseconds after every reading.
    explicit virtualDevice(std::int32_t stepPerRead = 0);

    // Install as the console's device, on a console started afresh.
    void install();

    void open() override { opened = true; }
    std::int32_t clock() override;
    std::time_t calendar() override { return calendarTime; }
    void pump(keyQueue& keys) override;
    void rest(std::optional<std::int32_t> until, restEnd end) override;
    void present(const viewModel& view) override;
    void bell() override { ++bells; }
    [[noreturn]] void exit(int status, const ending& how) override;

    // Clock control.
    void setClock(std::int32_t ms) { now = ms; }
    void advance(std::int32_t ms) { now += ms; }
    std::int32_t stepPerRead;
    // After a reading past this limit, the next rest or key test throws runawayGame.
    std::int32_t clockLimit = INT32_MAX;
    // A rest moves the clock straight to its end: the deadline, or the next
    // scripted key when that comes first. With passesPerMs set it returns at
    // once instead, and the clock moves one millisecond every passesPerMs
    // rests, as a loop that never rests would see the time go by.
    int passesPerMs = 0;
    int rests = 0;

    // A key code (or each byte of a string) that reaches the queue once the clock shows `at`.
    void scriptKey(std::int32_t at, int code);
    void scriptKeys(std::int32_t at, const std::string& codes);

    // Called at every pump, after scripted keys were delivered: once per key test,
    // and once after each wait of a getch that found the queue empty.
    std::function<void()> onPump;

    // The view as text: one string of VIEW_COLS characters for 1-based row r.
    std::string row(int r) const;
    // All rows with trailing blanks removed, and trailing empty rows dropped.
    std::vector<std::string> screen() const;

    bool opened = false;
    // The name of the ending told at exit; empty until then.
    std::string endedAs;
    int bells = 0;
    int presents = 0;
    std::time_t calendarTime = 0;

  private:
    struct scripted {
        std::int32_t at;
        int code;
    };
    void endIfPastLimit();

    std::vector<scripted> script; // kept in order of `at`
    std::size_t nextKey = 0;
    std::int32_t now = 0;
    bool pastLimit = false;
};

} // namespace console
