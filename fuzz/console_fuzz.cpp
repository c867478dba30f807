// The console as the terminal device drives it: arbitrary bytes typed at the
// key decoder between clock readings, and arbitrary bytes written through the
// console's output calls with the cursor put anywhere, drawn by the screen diff.
//
// What the terminal is sent must be only the screen diff's own cursor moves and
// clears, glyphs of the glyph table and the bell, never a byte taken raw from
// the game's output, and it must leave the terminal showing the view. Keys
// must be character codes only, and Escape must come out exactly once for
// every Escape key typed (a lone one, or one of a run), never for the Alt of
// a key or the start of a sequence.
#include "console/console.h"
#include "console/virtual_device.h"
#include "game/being.h"
#include "parts/glyphs.h"
#include "support/terminal_emulator.h"
#include "term/keys.h"
#include "term/out_buffer.h"
#include "term/screen_diff.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using console::VIEW_COLS;
using console::VIEW_ROWS;
using support::terminalEmulator;

constexpr unsigned char ESC = 0x1B;
constexpr std::int32_t GRACE = term::keyDecoder::GRACE_MS;
// Fewer bytes than the key queue holds, so that no code of one read is dropped.
constexpr std::size_t MOST_TYPED = 48;

[[noreturn]] void fault(const std::string& what) {
    std::fprintf(stderr, "console fault: %s\n", what.c_str());
    std::abort();
}

// Reads the fuzzer's bytes as a script; past the end every read gives 0.
class script {
  public:
    script(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    bool more() const { return at < size; }
    unsigned char byte() { return at < size ? data[at++] : 0; }
    std::int16_t word() {
        const int high = byte();
        return static_cast<std::int16_t>(high << 8 | byte());
    }
    std::string bytes(std::size_t most) {
        const std::size_t n = std::min<std::size_t>(1 + byte() % most, size - std::min(at, size));
        std::string s(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return s;
    }

  private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

// What the decoder must make of the bytes typed, told from their timing and
// the byte after each run of Escapes alone: every Escape of a run counts but
// the Alt prefixes of the byte that ends it, and after a pause a character is
// read as itself.
class keyModel {
  public:
    void fed(unsigned char b, std::int32_t now) {
        decide(now);
        const bool afterPause = !typedAny || settled;
        if (afterPause && b >= 0x20 && b < 0x7F) {
            mustShow.push_back(b);
        }
        if (b == ESC) {
            // Of three in a row the first is a key whatever follows.
            if (run == 2) {
                ++due;
            } else {
                ++run;
            }
        } else if (run > 0) {
            // The last Escape of a run is the Alt of the byte after it, and so
            // is the one before it when that byte opens a cursor key's sequence.
            due += run - ((b == '[' || b == 'O') && run >= 2 ? 2 : 1);
            run = 0;
        }
        lastAt = now;
        typedAny = true;
        settled = false;
    }
    // The decoder looks at the clock: what waited the whole grace is decided,
    // and every Escape of a run that nothing followed is a key.
    void decide(std::int32_t now) {
        if (typedAny && console::clockSince(now, lastAt) >= GRACE) {
            due += run;
            run = 0;
            settled = true;
        }
    }

    int due = 0;
    // Characters typed after a pause, which must come out in this order.
    std::vector<int> mustShow;

  private:
    bool typedAny = false;
    bool settled = false;
    // Escape bytes in a row, the last bytes typed, not yet told keys: at most two.
    int run = 0;
    std::int32_t lastAt = 0;
};

// What the terminal shows for each byte's glyph, as its own decoding of the
// glyph's bytes gives it: [0] for ASCII, [1] for UTF-8. Cells compare as
// characters, with no text made for each.
struct shownGlyphs {
    char32_t of[2][256];

    shownGlyphs() {
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<unsigned char>(b);
            of[0][b] = static_cast<unsigned char>(parts::glyphAscii(byte));
            terminalEmulator term(1, 1, true, fault);
            term.run(parts::glyphUtf8(byte));
            of[1][b] = term.at(1, 1);
        }
    }
};

// Whether the terminal's top rows show the view's glyphs. A check of every
// cell after every drawing; kept out of the coverage, which it would only slow.
__attribute__((no_sanitize("coverage"))) void expectShows(const terminalEmulator& term,
                                                          const console::viewModel& view, int rows,
                                                          bool utf8, const char* what) {
    static const shownGlyphs glyphs;
    const char32_t* shown = glyphs.of[utf8 ? 1 : 0];
    for (int r = 1; r <= rows; ++r) {
        const char32_t* onScreen = term.rowCells(r);
        const unsigned char* cells = view.rowBytes(r - 1);
        for (int c = 1; c <= VIEW_COLS; ++c) {
            if (onScreen[c - 1] != shown[cells[c - 1]]) {
                fault(std::string(what) + " at " + std::to_string(c) + "," + std::to_string(r));
            }
        }
    }
}

// A terminal device with the real screen diff and key decoder, whose terminal is
// the emulator. It lasts from input to input, since making a screen diff's glyph
// tables takes longer than most inputs; each input starts it afresh.
class fuzzDevice final : public console::device {
  public:
    void start(bool utf8, int newRows, std::int32_t clock) {
        now = clock;
        typed.clear();
        model = keyModel{};
        decoder = term::keyDecoder{};
        useUtf8(utf8);
        resize(newRows);
    }

    void open() override {}
    std::int32_t clock() override { return now; }
    std::time_t calendar() override { return 0; }
    void pump(console::keyQueue& keys) override {
        for (const char c : typed) {
            const auto b = static_cast<unsigned char>(c);
            model.fed(b, now);
            decoder.feed(b, now, keys);
        }
        typed.clear();
        model.decide(now);
        decoder.decidePending(now, keys);
    }
    void rest(std::optional<std::int32_t>, console::restEnd) override {
        fault("getch waited though a key was reported");
    }
    void present(const console::viewModel& view) override {
        screen->draw(view, rows);
        deliver();
        expectShows(term, view, std::min(rows, VIEW_ROWS), screen->utf8(),
                    "the terminal shows another glyph");
    }
    void bell() override {
        const int before = term.bells;
        out.add("\a");
        deliver();
        if (term.bells != before + 1) {
            fault("the bell did not reach the terminal");
        }
    }
    [[noreturn]] void exit(int status, const console::ending&) override {
        throw console::exitCalled{status};
    }

    void resize(int newRows) {
        rows = newRows;
        screen->invalidate();
        // The next drawing starts with a clear, so only a new size or character set needs a new
        // terminal.
        if (rows != termRows || screen->utf8() != termUtf8) {
            termRows = rows;
            termUtf8 = screen->utf8();
            term = terminalEmulator(VIEW_COLS, rows, termUtf8, fault);
        }
    }
    void useUtf8(bool on) {
        screen = &diffs[on ? 1 : 0];
        resize(rows);
    }
    // The picture left on the normal screen at exit, on a terminal of its own.
    void checkPicture(const console::viewModel& view) {
        terminalEmulator normal(VIEW_COLS, VIEW_ROWS + 1, screen->utf8(), fault);
        screen->picture(view);
        normal.run(out.pending());
        out.discard();
        expectShows(normal, view, VIEW_ROWS, screen->utf8(), "the last picture differs");
        // Where the picture left the cursor is not known to the screen diff.
        resize(rows);
    }

    std::int32_t now = 0;
    std::string typed;
    keyModel model;

  private:
    void deliver() {
        term.run(out.pending());
        out.discard();
    }

    term::outBuffer out;
    term::screenDiff diffs[2] = {term::screenDiff(out, false), term::screenDiff(out, true)};
    term::screenDiff* screen = &diffs[1];
    term::keyDecoder decoder;
    int rows = VIEW_ROWS;
    terminalEmulator term{VIEW_COLS, VIEW_ROWS, true, fault};
    int termRows = VIEW_ROWS;
    bool termUtf8 = true;
};

void readKeys(fuzzDevice& dev, std::vector<int>& codes, int& escapes) {
    while (console::kbhit()) {
        const int code = console::getch();
        if (code < 0 || code >= 0x80) {
            fault("a key code that is no character: " + std::to_string(code));
        }
        if (code == ESC) {
            ++escapes;
        }
        codes.push_back(code);
    }
    if (escapes != dev.model.due) {
        fault("Escape came out " + std::to_string(escapes) + " times for " +
              std::to_string(dev.model.due) + " typed as keys");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    script in(data, size);
    static fuzzDevice dev;
    const unsigned char setup = in.byte();
    // Any start, the wrap of the clock included.
    const auto start = static_cast<std::int32_t>(static_cast<std::uint32_t>(in.word()) << 16);
    dev.start((setup & 1) != 0, 1 + (setup >> 1) % 30, start);
    console::useDevice(&dev);
    console::reset();

    std::vector<int> codes;
    int escapes = 0;
    while (in.more()) {
        switch (in.byte() % 13) {
        case 0:
            if (dev.typed.size() < MOST_TYPED) {
                dev.typed += in.bytes(MOST_TYPED - dev.typed.size());
            }
            break;
        case 1:
            dev.now = console::clockAdd(dev.now, in.byte());
            break;
        case 2:
            dev.now = console::clockAdd(dev.now, in.byte() << 20);
            break;
        case 3: {
            const int col = in.word();
            console::gotoxy(col, in.word());
            break;
        }
        case 4:
            console::putchar(in.byte());
            break;
        case 5: {
            const std::string text = in.bytes(200);
            console::printf("%.*s", static_cast<int>(text.size()), text.c_str());
            break;
        }
        case 6:
            console::puts(in.bytes(100).c_str());
            break;
        case 7:
            console::clrscr();
            break;
        case 8:
            readKeys(dev, codes, escapes);
            break;
        case 9:
            (void)console::clock();
            break;
        case 10:
            dev.useUtf8((in.byte() & 1) != 0);
            break;
        case 11:
            dev.resize(1 + in.byte() % 30);
            break;
        case 12:
            dev.checkPicture(console::view());
            break;
        }
    }
    readKeys(dev, codes, escapes);
    // Printable characters typed after a pause are keys of their own.
    std::size_t next = 0;
    for (const int code : codes) {
        if (next < dev.model.mustShow.size() && code == dev.model.mustShow[next]) {
            ++next;
        }
    }
    if (next != dev.model.mustShow.size()) {
        fault("a character typed on its own did not come out as a key");
    }
    console::useDevice(nullptr);
    return 0;
}
