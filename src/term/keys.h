// Turns the bytes a terminal sends into the key codes the game reads.
//
// Keys that produce a character give its code; everything else a terminal
// sends for a key (cursor and function keys, Alt combinations, replies and
// pasted control strings) is swallowed whole, so that no such key can ever
// look like the Escape that quits. A lone Escape is told from the start of a
// sequence by time alone: it counts once no further byte has followed within
// GRACE_MS. Every Escape of a run counts, however fast they come, except the
// one just before a cursor or function key's sequence: that is the Alt held
// with the key (ESC ESC [ A is Alt+Up). The decoder does no I/O; it is fed
// bytes with clock readings.
#pragma once

#include "console/key_queue.h"

#include <cstdint>

namespace term {

// The Escape key's code, and the byte that starts the sequences other keys send.
constexpr unsigned char ESC = 0x1B;

class keyDecoder {
  public:
    // Terminals send a sequence in one burst, far inside this; a person
    // cannot type two keys this close together, and it is short enough that
    // Escape still feels instant.
    static constexpr std::int32_t GRACE_MS = 30;

    void feed(unsigned char byte, std::int32_t now, console::keyQueue& out);
    // Called whenever input was looked for, with or without bytes: what is
    // pending and has waited out its grace is decided now.
    void decidePending(std::int32_t now, console::keyQueue& out);
    // A sequence or an Escape is waiting for more bytes or for the grace.
    bool pending() const { return state != mode::ground; }
    // Milliseconds left until decidePending() decides what is pending; 0 when nothing is.
    std::int32_t untilDecided(std::int32_t now) const;

  private:
    enum class mode {
        ground,
        escape,    // after ESC
        altEscape, // after ESC ESC: two Escapes, or Alt with a key that sends a sequence
        csi,       // ESC [ or 0x9B
        ss3,       // ESC O or 0x8F
        string,    // OSC, DCS, APC, PM, SOS up to BEL or ST
        character, // inside a UTF-8 character
    };

    void ground(unsigned char byte, console::keyQueue& out);
    void afterEscape(unsigned char byte, console::keyQueue& out);
    void afterEscapes(unsigned char byte, console::keyQueue& out);
    void inSequence(unsigned char byte, console::keyQueue& out);
    void inString(unsigned char byte);
    void inCharacter(unsigned char byte, console::keyQueue& out);

    mode state = mode::ground;
    // Continuation bytes still due in the current UTF-8 character.
    int continuations = 0;
    std::int32_t lastByte = 0;
};

} // namespace term
