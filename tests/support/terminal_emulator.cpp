/*
 * Runs each byte through a small state machine that either acts on it at once or gathers it into a
 * control sequence or a UTF-8 character. Finished pieces end in put, lineFeed or moveTo, which
 * keep the cursor inside the grid. The two screens have separate cells but share one cursor.
 * Faults are reported through one optional handler, and parsing then carries on from a definite
 * state.
 */
#include "support/terminal_emulator.h"

#include <algorithm>
#include <cstdlib>

namespace support {

namespace {

// Covers one to three bytes, so up to U+FFFF: U+2588 becomes E2 96 88.
void appendUtf8(std::string& text, char32_t ch) {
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

} // namespace

terminalEmulator::terminalEmulator(int cols, int rows, bool utf8, faultHandler onFault)
    : cols(cols), rows(rows), utf8(utf8), onFault(std::move(onFault)),
      normal(static_cast<std::size_t>(cols * rows), U' '),
      alt(static_cast<std::size_t>(cols * rows), U' ') {}

void terminalEmulator::feed(std::string_view bytes) {
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        switch (state) {
        case mode::ground:
            ground(b);
            break;
        case mode::escape:
            // Ground is set first, so a byte other than '[' ends the escape and is itself
            // swallowed.
            state = mode::ground;
            if (b == '[') {
                state = mode::csi;
                params.clear();
            } else {
                fault("only CSI sequences are expected");
            }
            break;
        case mode::csi:
            if (b >= 0x40 && b <= 0x7E) {
                state = mode::ground;
                sequence(static_cast<char>(b));
            } else if (b >= 0x20 && b < 0x40) {
                params.push_back(static_cast<char>(b));
            } else {
                // The sequence is dropped but the byte is not: an ESC here starts a new sequence.
                state = mode::ground;
                fault("a control inside the sequence \\e[" + params);
                ground(b);
            }
            break;
        case mode::utf8:
            continuation(b);
            break;
        }
    }
}

void terminalEmulator::run(std::string_view drawing) {
    written = 0;
    feed(drawing);
    if (state == mode::utf8) {
        fault("broken UTF-8");
    } else if (state != mode::ground) {
        fault("an unfinished sequence");
    }
    // A drawing cut short must not swallow the start of the next one.
    state = mode::ground;
}

std::string terminalEmulator::glyph(int c, int r) const {
    std::string text;
    appendUtf8(text, at(c, r));
    return text;
}

std::string terminalEmulator::row(int r) const {
    std::string text;
    for (int c = 1; c <= cols; ++c) {
        appendUtf8(text, at(c, r));
    }
    return text;
}

void terminalEmulator::fault(const std::string& what) const {
    if (onFault) {
        onFault(what);
    }
}

void terminalEmulator::ground(unsigned char b) {
    switch (b) {
    case 0x1B:
        state = mode::escape;
        return;
    case '\r':
        col = 1;
        pendingWrap = false;
        return;
    case '\n':
        lineFeed();
        return;
    case '\b':
        moveTo(col - 1, cur);
        return;
    case '\a':
        ++bells;
        return;
    default:
        break;
    }
    // The glyph table needs no character beyond three bytes of UTF-8.
    if (utf8 && b >= 0xC2 && b <= 0xEF) {
        continuations = b >= 0xE0 ? 2 : 1;
        // The mask keeps the lead byte's payload: five bits (0x1F) with one continuation to come,
        // four (0x0F) with two, so E2 leaves 2.
        partial = b & (0x3F >> continuations);
        state = mode::utf8;
    } else if (b < 0x20 || b >= 0x7F) {
        fault("raw byte " + std::to_string(b) + " sent");
    } else {
        put(b);
    }
}

void terminalEmulator::continuation(unsigned char b) {
    if ((b & 0xC0) != 0x80) {
        // The byte that broke the character is read afresh.
        state = mode::ground;
        fault("broken UTF-8");
        ground(b);
        return;
    }
    partial = (partial << 6) | (b & 0x3F);
    if (--continuations == 0) {
        state = mode::ground;
        if (partial < 0xA0) {
            fault("C1 control sent");
        }
        put(partial);
    }
}

// Skips i semicolons, then atoi reads up to the next one: with "5;12", index 0 gives 5 and index 1
// gives 12. A missing, empty or zero parameter gives dflt.
int terminalEmulator::param(std::size_t i, int dflt) const {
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

void terminalEmulator::sequence(char final) {
    const std::string text = "\\e[" + params + final;
    if (params.find_first_not_of("0123456789;") != std::string::npos) {
        fault("unexpected sequence " + text);
        // The switch is reported and still obeyed. The alternate screen is blanked only when
        // entered from the normal one, so a repeated enter keeps its cells.
        if (params == "?1049" && (final == 'h' || final == 'l')) {
            const bool enter = final == 'h';
            if (enter && !alternate) {
                std::fill(alt.begin(), alt.end(), U' ');
            }
            alternate = enter;
        }
        return;
    }
    const int n = param(0, 1);
    switch (final) {
    case 'H':
        // The sequence names the row first, moveTo the column: "5;12H" goes to column 12 of row 5.
        moveTo(param(1, 1), n);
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
        if (param(0, 0) != 2) {
            fault("a clear other than the whole screen");
            break;
        }
        std::fill(shown().begin(), shown().end(), U' ');
        break;
    default:
        fault("unexpected sequence " + text);
    }
}

void terminalEmulator::put(char32_t ch) {
    // The wrap waits for the next glyph, so filling the bottom right cell does not scroll the
    // screen.
    if (pendingWrap) {
        col = 1;
        lineFeed();
    }
    shown()[index(col, cur)] = ch;
    ++written;
    if (col == cols) {
        pendingWrap = true;
    } else {
        ++col;
    }
}

void terminalEmulator::lineFeed() {
    pendingWrap = false;
    if (cur < rows) {
        ++cur;
        return;
    }
    fault("cursor moved off the screen to " + std::to_string(col) + "," + std::to_string(rows + 1));
    cells& s = shown();
    // Every row moves up by one; a forward move is right for this overlap because the destination
    // starts before the source.
    std::move(s.begin() + cols, s.end(), s.begin());
    std::fill(s.end() - cols, s.end(), U' ');
}

void terminalEmulator::moveTo(int c, int r) {
    if (c < 1 || c > cols || r < 1 || r > rows) {
        fault("cursor moved off the screen to " + std::to_string(c) + "," + std::to_string(r));
    }
    // The cursor stops at the edge even after a fault, which keeps index() within the cells.
    col = std::clamp(c, 1, cols);
    cur = std::clamp(r, 1, rows);
    pendingWrap = false;
}

} // namespace support
