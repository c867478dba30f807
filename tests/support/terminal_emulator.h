// A terminal of the kind the renderer talks to, knowing only what it should
// ever need: cursor moves, clearing, the bell and printable text. Anything
// else it is sent, and any move off its screen, is reported as a fault.
#pragma once

#include "console.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class terminalEmulator {
  public:
    using faultHandler = std::function<void(const std::string&)>;

    terminalEmulator(int rows, bool utf8, faultHandler onFault)
        : rows(rows), utf8(utf8), onFault(std::move(onFault)),
          screen(static_cast<std::size_t>(rows) * console::VIEW_COLS, " ") {}

    void run(std::string_view out) {
        written = 0;
        std::size_t i = 0;
        while (i < out.size()) {
            const auto b = static_cast<unsigned char>(out[i]);
            if (b == 0x1b) {
                i = sequence(out, i);
            } else if (b == '\r') {
                col = 1;
                pendingWrap = false;
                ++i;
            } else if (b == '\n') {
                moveTo(col, cur + 1);
                ++i;
            } else if (b == '\b') {
                moveTo(col - 1, cur);
                ++i;
            } else if (b == '\a') {
                ++bells;
                ++i;
            } else {
                i = character(out, i);
            }
        }
    }

    const std::string& at(int c, int r) const { return screen[index(c, r)]; }
    // Glyphs written by the last run.
    int written = 0;
    int bells = 0;

  private:
    static std::size_t index(int c, int r) {
        return static_cast<std::size_t>(r - 1) * console::VIEW_COLS +
               static_cast<std::size_t>(c - 1);
    }

    void fault(const std::string& what) { onFault(what); }

    std::size_t sequence(std::string_view out, std::size_t i) {
        if (i + 1 >= out.size() || out[i + 1] != '[') {
            fault("only CSI sequences are expected");
            return i + 1;
        }
        std::size_t j = i + 2;
        std::vector<int> params{0};
        while (j < out.size() &&
               (std::isdigit(static_cast<unsigned char>(out[j])) || out[j] == ';')) {
            if (out[j] == ';') {
                params.push_back(0);
            } else {
                params.back() = params.back() * 10 + (out[j] - '0');
            }
            ++j;
        }
        if (j >= out.size()) {
            fault("an unfinished sequence");
            return j;
        }
        const int n = params[0] == 0 ? 1 : params[0];
        switch (out[j]) {
        case 'H':
            moveTo(params.size() > 1 && params[1] > 0 ? params[1] : 1, n);
            break;
        case 'A':
            moveTo(col, cur - n);
            break;
        case 'B':
            moveTo(col, cur + n);
            break;
        case 'C':
            moveTo(col + n, cur);
            break;
        case 'D':
            moveTo(col - n, cur);
            break;
        case 'J':
            if (params[0] != 2) {
                fault("a clear other than the whole screen");
            }
            std::fill(screen.begin(), screen.end(), " ");
            break;
        default:
            fault("unexpected sequence " + std::string(out.substr(i, j + 1 - i)));
        }
        return j + 1;
    }

    std::size_t character(std::string_view out, std::size_t i) {
        const auto b = static_cast<unsigned char>(out[i]);
        std::size_t size = 1;
        if (utf8 && b >= 0xC2 && b <= 0xEF) {
            size = b >= 0xE0 ? 3 : 2;
        } else if (b < 0x20 || b >= 0x7F) {
            fault("raw byte " + std::to_string(b) + " sent");
        }
        for (std::size_t k = 1; k < size; ++k) {
            if (i + k >= out.size() || (static_cast<unsigned char>(out[i + k]) & 0xC0) != 0x80) {
                fault("broken UTF-8");
                return i + k;
            }
        }
        const std::string glyph(out.substr(i, size));
        if (size == 2) {
            // Never a C1 control in disguise.
            const int code = ((b & 0x1F) << 6) | (static_cast<unsigned char>(out[i + 1]) & 0x3F);
            if (code < 0xA0) {
                fault("C1 control sent");
            }
        }
        if (pendingWrap) {
            col = 1;
            moveTo(1, cur + 1);
        }
        screen[index(col, cur)] = glyph;
        ++written;
        if (col == console::VIEW_COLS) {
            pendingWrap = true;
        } else {
            ++col;
        }
        return i + size;
    }

    void moveTo(int c, int r) {
        if (c < 1 || c > console::VIEW_COLS || r < 1 || r > rows) {
            fault("cursor moved off the screen to " + std::to_string(c) + "," + std::to_string(r));
        }
        col = std::clamp(c, 1, console::VIEW_COLS);
        cur = std::clamp(r, 1, rows);
        pendingWrap = false;
    }

    int rows;
    bool utf8;
    faultHandler onFault;
    // Row by row, one glyph per cell.
    std::vector<std::string> screen;
    int col = 1;
    int cur = 1;
    bool pendingWrap = false;
};
