// The program's console device: a terminal, given as the descriptors to
// read keys from and to draw on. Play is drawn on the alternate screen; at
// exit the last picture is printed on the normal screen, so that it stays
// above the shell prompt, and the terminal is left as it was found, on
// every way out that can be caught.
#pragma once

#include "console/device.h"
#include "parts/game_clock.h"
#include "term/keys.h"
#include "term/out_buffer.h"
#include "term/screen_diff.h"
#include "term/tty.h"

#include <cstdint>
#include <ctime>

namespace term {

class terminalDevice final : public console::device {
  public:
    terminalDevice(int in, int out);

    void open() override;
    std::int32_t clock() override;
    std::time_t calendar() override { return std::time(nullptr); }
    void pump(console::keyQueue& keys) override;
    void rest(std::optional<std::int32_t> until, console::restEnd end) override;
    void present(const console::viewModel& view) override;
    void bell() override;
    // How the game ended is the player's to see on the screen: the terminal
    // says nothing more of it.
    [[noreturn]] void exit(int status, const console::ending& how) override;

    // After a fault or in std::terminate: gives back the terminal of the
    // device that opened last, at once. Async-signal-safe.
    static void abandonActive();

  private:
    // Gives the terminal back and ends the program with the status.
    [[noreturn]] void end(int status);
    void handleSignals();
    // Ends the program when a signal asked for that.
    void handleEnds();
    void suspend();
    bool enterPlay();
    // Whether the last picture is printed on the normal screen when play is left.
    enum class lastPicture { printed, dropped };
    // Whether writes wait for a terminal that does not take them at once.
    enum class writes { wait, giveUp };
    bool leavePlay(lastPicture picture, writes how);
    // Drop what the terminal was sent but has not read, and what waits to be sent.
    void dropUnwritten();
    // Gives the terminal back from a signal handler: async-signal-safe.
    void abandon();
    void takeKeys();
    void readKeys(std::int32_t now);
    void holdFresh();
    void measure();
    void show(const console::viewModel& view);
    void showNotice(const console::viewModel& view);
    void redraw();

    // Write out everything pending; false when the terminal is gone, or when
    // it does not take what is left and either the game is ending or writes give up.
    bool writeAll(writes how);
    void send();
    // Room for n bytes more now, so that what comes goes out in one write.
    void makeRoom(std::size_t n);
    // The terminal is gone (why is null: status 255), or cannot be played
    // on any more (status 1, and why on standard error).
    [[noreturn]] void fail(const char* why);

    int in;
    int out;
    bool opened = false;
    // The alternate screen is on and the cursor hidden.
    bool inPlay = false;
    ttyModes modes;
    outBuffer bytes{[this] { send(); }};
    screenDiff screen{bytes};
    keyDecoder decoder;
    // Key codes as the decoder makes them, each looked at before it joins
    // those waiting in `held` for the console's next key test. A rest behind
    // the notice reads keys too, and an Escape there ends the game even when
    // `held` has no room left for it.
    console::keyQueue fresh;
    console::keyQueue held;
    // The view last presented, for redrawing it and for the last picture.
    const console::viewModel* shown = nullptr;
    // The terminal may hold input: at the start, after a change of modes, and
    // when a rest saw it readable. A key test after a rest that watched the
    // terminal and saw nothing costs no system call.
    bool inputReady = true;
    bool watched = false;
    std::int32_t lastRead = 0;
    int cols = console::VIEW_COLS;
    int rows = console::VIEW_ROWS;
    // Every undo of the terminal's modes so far worked.
    bool leftAsFound = true;
    bool noticeShown = false;
    // What the notice on screen says; -1 when it must be painted again.
    int noticeNeed = -1;
    parts::gameClock time;
};

} // namespace term
