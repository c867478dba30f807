#include "term/keys.h"

#include "console/clock_math.h"

namespace term {
namespace {

constexpr unsigned char BEL = 0x07;

// Continuation bytes that follow a UTF-8 lead byte; 0 for any other byte.
int continuationsAfter(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 1;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 2;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 3;
    }
    return 0;
}

bool isContinuation(unsigned char b) {
    return b >= 0x80 && b <= 0xBF;
}

bool opensString(unsigned char afterEsc) {
    switch (afterEsc) {
    case ']': // OSC
    case 'P': // DCS
    case '_': // APC
    case '^': // PM
    case 'X': // SOS
        return true;
    default:
        return false;
    }
}

} // namespace

void keyDecoder::feed(unsigned char byte, std::int32_t now, console::keyQueue& out) {
    // A byte that comes after the grace starts afresh, whatever was pending.
    decidePending(now, out);
    lastByte = now;
    switch (state) {
    case mode::ground:
        ground(byte, out);
        break;
    case mode::escape:
        afterEscape(byte, out);
        break;
    case mode::altEscape:
        afterEscapes(byte, out);
        break;
    case mode::csi:
    case mode::ss3:
        inSequence(byte, out);
        break;
    case mode::string:
        inString(byte);
        break;
    case mode::character:
        inCharacter(byte, out);
        break;
    }
}

void keyDecoder::decidePending(std::int32_t now, console::keyQueue& out) {
    if (!pending() || console::clockSince(now, lastByte) < GRACE_MS) {
        return;
    }
    // Nothing followed: the Escapes pending are keys; any other unfinished
    // sequence is dropped so that the next byte is read as a key again.
    const int escapes = state == mode::escape ? 1 : (state == mode::altEscape ? 2 : 0);
    for (int i = 0; i < escapes; ++i) {
        out.push(ESC);
    }
    state = mode::ground;
}

std::int32_t keyDecoder::untilDecided(std::int32_t now) const {
    if (!pending()) {
        return 0;
    }
    const std::int32_t left = GRACE_MS - console::clockSince(now, lastByte);
    return left > 0 ? left : 0;
}

void keyDecoder::ground(unsigned char byte, console::keyQueue& out) {
    if (byte == ESC) {
        state = mode::escape;
        return;
    }
    if (byte < 0x80) {
        out.push(byte);
        return;
    }
    switch (byte) {
    case 0x9B:
        state = mode::csi;
        return;
    case 0x8F:
        state = mode::ss3;
        return;
    case 0x90: // DCS
    case 0x9D: // OSC
    case 0x9F: // APC
    case 0x9E: // PM
    case 0x98: // SOS
        state = mode::string;
        continuations = 0;
        return;
    default:
        continuations = continuationsAfter(byte);
        if (continuations > 0) {
            state = mode::character;
        }
        // Any other byte of 0x80 and up is no key.
        return;
    }
}

void keyDecoder::afterEscape(unsigned char byte, console::keyQueue& out) {
    if (byte == '[') {
        state = mode::csi;
    } else if (byte == 'O') {
        state = mode::ss3;
    } else if (opensString(byte)) {
        state = mode::string;
        continuations = 0;
    } else if (byte == ESC) {
        state = mode::altEscape;
    } else if (byte >= 0x80) {
        // Alt with a non-ASCII key: the prefix goes, the character is read on.
        state = mode::ground;
        ground(byte, out);
    } else {
        // Alt+key.
        state = mode::ground;
    }
}

// Two Escapes are pending: only a sequence makes the first of them Alt.
void keyDecoder::afterEscapes(unsigned char byte, console::keyQueue& out) {
    if (byte == '[') {
        state = mode::csi;
    } else if (byte == 'O') {
        state = mode::ss3;
    } else {
        out.push(ESC);
        state = mode::escape;
        afterEscape(byte, out);
    }
}

void keyDecoder::inSequence(unsigned char byte, console::keyQueue& out) {
    if (byte == ESC) {
        state = mode::escape;
    } else if (byte < 0x20) {
        // Terminals act on a control code even inside a sequence; so do we.
        out.push(byte);
    } else if (byte >= 0x40 && byte <= 0x7E) {
        state = mode::ground;
    } else if (byte >= 0x80) {
        // Not part of any sequence: the sequence was broken off.
        state = mode::ground;
        ground(byte, out);
    }
    // Parameters, intermediates and DEL go on with the sequence.
}

void keyDecoder::inString(unsigned char byte) {
    if (continuations > 0 && isContinuation(byte)) {
        // Inside a UTF-8 character of the string's text, never a terminator.
        --continuations;
        return;
    }
    continuations = continuationsAfter(byte);
    if (byte == BEL || byte == 0x9C) {
        state = mode::ground;
    } else if (byte == ESC) {
        // Either the string terminator ESC \ or a real Escape; the next byte or the grace tells.
        state = mode::escape;
    }
}

void keyDecoder::inCharacter(unsigned char byte, console::keyQueue& out) {
    if (isContinuation(byte)) {
        if (--continuations == 0) {
            state = mode::ground;
        }
        return;
    }
    // A broken character: the byte that broke it is read on its own.
    state = mode::ground;
    ground(byte, out);
}

} // namespace term
