// Just enough of a terminal to tell what the player sees: the cursor moves,
// clears and screen switches the game's terminal output uses, and UTF-8 text.
// Unknown sequences are skipped.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

class termScreen {
  public:
    termScreen(int cols, int rows);

    void feed(const char* data, std::size_t n);

    // Row r (0-based) of the screen shown now, as UTF-8 with trailing blanks kept.
    std::string row(int r) const;
    char32_t at(int c, int r) const { return shown()[static_cast<std::size_t>(r * cols + c)]; }
    int bells = 0;

  private:
    using cells = std::vector<char32_t>;
    cells& shown() { return alternate ? alt : normal; }
    const cells& shown() const { return alternate ? alt : normal; }
    void put(char32_t ch);
    void lineFeed();
    void csi(char final);
    int param(std::size_t i, int dflt) const;

    int cols;
    int rows;
    cells normal;
    cells alt;
    bool alternate = false;
    int col = 0;
    int row_ = 0;
    bool wrapPending = false;

    enum class mode { ground, escape, csi, utf8 } state = mode::ground;
    std::string params;
    char32_t partial = 0;
    int continuations = 0;
};

} // namespace bench
