/*
 * Turns a stream of terminal output into a grid of characters. Bytes go through a small state
 * machine that sends finished characters to the cursor's cell and finished control sequences to
 * the cursor, clear and screen-switch code. There are two grids, normal and alternate, stored row
 * after row; writing and reading both go to the one now shown, while the cursor is common to both.
 */
#include "term_screen.h"

#include <algorithm>
#include <cstdlib>

namespace bench {

termScreen::termScreen(int cols, int rows)
    : cols(cols), rows(rows), normal(static_cast<std::size_t>(cols * rows), U' '),
      alt(static_cast<std::size_t>(cols * rows), U' ') {}

// The parser's state lives in members, so a sequence or a UTF-8 character may be split between two
// calls at any byte.
void termScreen::feed(const char* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        switch (state) {
        case mode::escape:
            if (b == '[') {
                state = mode::csi;
                params.clear();
            } else {
                state = mode::ground;
            }
            continue;
        case mode::csi:
            if (b >= 0x40 && b <= 0x7E) {
                state = mode::ground;
                csi(static_cast<char>(b));
            } else {
                params.push_back(static_cast<char>(b));
            }
            continue;
        case mode::utf8:
            if ((b & 0xC0) == 0x80) {
                partial = (partial << 6) | (b & 0x3F);
                if (--continuations == 0) {
                    state = mode::ground;
                    put(partial);
                }
                continue;
            }
            // A byte that does not continue the character drops the partial one and is then
            // handled as ground input, so an escape arriving here still starts its sequence.
            state = mode::ground;
            break;
        case mode::ground:
            break;
        }
        if (b == 0x1B) {
            state = mode::escape;
        } else if (b == '\a') {
            ++bells;
        } else if (b == '\b') {
            wrapPending = false;
            col = std::max(col - 1, 0);
        } else if (b == '\r') {
            wrapPending = false;
            col = 0;
        } else if (b == '\n') {
            lineFeed();
        } else if (b >= 0xC0) {
            continuations = b >= 0xF0 ? 3 : (b >= 0xE0 ? 2 : 1);
            // The mask keeps the lead byte's payload: 0xE2 gives 2 continuations and 0xE2 & 0x0F =
            // 2; then 0x96 and 0x88 make it 0x2588.
            partial = b & (0x3F >> continuations);
            state = mode::utf8;
        } else if (b >= 0x20 && b != 0x7F) {
            put(b);
        }
    }
}

std::string termScreen::row(int r) const {
    std::string text;
    for (int c = 0; c < cols; ++c) {
        const char32_t ch = at(c, r);
        if (ch < 0x80) {
            text.push_back(static_cast<char>(ch));
        } else if (ch < 0x800) {
            text.push_back(static_cast<char>(0xC0 | (ch >> 6)));
            text.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
        } else {
            text.push_back(static_cast<char>(0xE0 | (ch >> 12)));
            text.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
        }
    }
    return text;
}

void termScreen::put(char32_t ch) {
    // Wrapping waits for the next character: on 80 columns the 80th stays at column 79 with the
    // cursor, and the 81st moves down first. Filling the bottom right cell therefore does not
    // scroll the screen.
    if (wrapPending) {
        wrapPending = false;
        col = 0;
        lineFeed();
    }
    shown()[static_cast<std::size_t>(row_ * cols + col)] = ch;
    if (col == cols - 1) {
        wrapPending = true;
    } else {
        ++col;
    }
}

void termScreen::lineFeed() {
    wrapPending = false;
    if (row_ < rows - 1) {
        ++row_;
        return;
    }
    // On the bottom row the cursor stays and the text moves up one row, losing the top one. The
    // ranges overlap, which std::move allows as the target starts before the source.
    cells& s = shown();
    std::move(s.begin() + cols, s.end(), s.begin());
    std::fill(s.end() - cols, s.end(), U' ');
}

// Finds the i-th field, counted from 0, between semicolons: for "5;12", param(1, 1) starts after
// the ';' and gives 12. A missing, empty or zero field gives dflt.
int termScreen::param(std::size_t i, int dflt) const {
    std::size_t start = 0;
    for (std::size_t k = 0; k < i; ++k) {
        start = params.find(';', start);
        if (start == std::string::npos) {
            return dflt;
        }
        ++start;
    }
    const int v = std::atoi(params.c_str() + start);
    return v > 0 ? v : dflt;
}

void termScreen::csi(char final) {
    wrapPending = false;
    if (!params.empty() && params[0] == '?') {
        if (params == "?1049" && (final == 'h' || final == 'l')) {
            const bool enter = final == 'h';
            // Blanked only on a real switch, so a repeated enter keeps the picture. The normal
            // grid is left alone and shows again on leaving.
            if (enter && !alternate) {
                std::fill(alt.begin(), alt.end(), U' ');
            }
            alternate = enter;
        }
        return;
    }
    switch (final) {
    case 'H':
    case 'f':
        // Sequences count from 1 and the grid from 0. With a default of 1 param is never below 1,
        // so only the upper end needs a limit: "99;99" on 80x25 lands on row 24, column 79.
        row_ = std::min(param(0, 1), rows) - 1;
        col = std::min(param(1, 1), cols) - 1;
        break;
    case 'A':
        row_ = std::max(row_ - param(0, 1), 0);
        break;
    case 'B':
        row_ = std::min(row_ + param(0, 1), rows - 1);
        break;
    case 'C':
        col = std::min(col + param(0, 1), cols - 1);
        break;
    case 'D':
        col = std::max(col - param(0, 1), 0);
        break;
    case 'J':
        if (param(0, 0) == 2) {
            std::fill(shown().begin(), shown().end(), U' ');
        }
        break;
    default:
        break;
    }
}

} // namespace bench
