// A terminal as far as the game's output goes: cursor moves, clears, the
// switch to the alternate screen and back, the bell and UTF-8 text.
//
// Given a fault handler it also judges the screen diff: every byte or sequence
// the game should never need to send is reported, and so is any move off the
// screen. Without one it passes over what it does not know, as a terminal
// would, to read back what a player sees.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

class terminalEmulator {
  public:
    using faultHandler = std::function<void(const std::string&)>;

    terminalEmulator(int cols, int rows, bool utf8, faultHandler onFault = {});

    // Any piece of the output; a sequence or a character may go on in the next piece.
    void feed(std::string_view bytes);
    // The whole output of one drawing, which must end between sequences; counts
    // the glyphs it writes in `written`.
    void run(std::string_view drawing);

    // The cell at column c of row r, both counted from 1, on the screen shown now.
    char32_t at(int c, int r) const { return shown()[index(c, r)]; }
    // The cols cells of row r, counted from 1, left to right.
    const char32_t* rowCells(int r) const { return &shown()[index(1, r)]; }
    std::string glyph(int c, int r) const;
    // Row r as UTF-8, trailing blanks kept.
    std::string row(int r) const;

    int written = 0;
    int bells = 0;

  private:
    using cells = std::vector<char32_t>;
    cells& shown() { return alternate ? alt : normal; }
    const cells& shown() const { return alternate ? alt : normal; }
    std::size_t index(int c, int r) const {
        return static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(cols) +
               static_cast<std::size_t>(c - 1);
    }
    void fault(const std::string& what) const;

    void ground(unsigned char b);
    void continuation(unsigned char b);
    void sequence(char final);
    int param(std::size_t i, int dflt) const;
    void put(char32_t ch);
    void lineFeed();
    void moveTo(int c, int r);

    int cols;
    int rows;
    bool utf8;
    faultHandler onFault;
    cells normal;
    cells alt;
    bool alternate = false;
    int col = 1;
    int cur = 1;
    bool pendingWrap = false;

    enum class mode { ground, escape, csi, utf8 } state = mode::ground;
    std::string params;
    char32_t partial = 0;
    int continuations = 0;
};

} // namespace support
