/*
 * Feeds terminal bytes with made-up clock readings to a keyDecoder and checks which key codes land
 * in a keyQueue. Most of the work is one table of cases run through decode, which plays reads in
 * order, lets the decoder settle what is pending after each, and empties the queue into a list.
 * Time is passed in as a plain number, so the limits around the grace are tested to the
 * millisecond without sleeping. Two further tests drive the decoder directly, for the remaining
 * wait it reports and for a queue that is full.
 */
#include "term/keys.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using term::keyDecoder;
// The case inputs are written in terms of this value, so they follow when the decoder's grace
// changes.
constexpr std::int32_t GRACE = keyDecoder::GRACE_MS;

// Bytes that arrive together in one read, at one clock reading.
struct burst {
    // Bytes of one read share a reading, so no grace can run out between them; a sequence split
    // across reads needs one burst for each part.
    std::string bytes;
    std::int32_t at;
};

// One row of the table: reads in clock order, then a final look, then the codes expected in the
// order they were typed. An empty list means that the input must give no key at all.
struct decodeCase {
    const char* name;
    std::vector<burst> input;
    // The clock reading of the last look at the keyboard, with no bytes.
    std::int32_t lastLook;
    std::vector<int> codes;
};

// Each case gets a fresh decoder and queue, so nothing left pending by one case can leak into the
// next.
std::vector<int> decode(const decodeCase& c) {
    keyDecoder decoder;
    console::keyQueue keys;
    for (const burst& b : c.input) {
        for (const char byte : b.bytes) {
            decoder.feed(static_cast<unsigned char>(byte), b.at, keys);
        }
        // This look comes after the burst at the burst's own time, so nothing tells the decoder of
        // the gap before the next one. An Escape at 5 followed by 'a' at 5 + GRACE must therefore
        // be settled inside feed, or the pair would pass for Alt+a and give no code.
        decoder.decidePending(b.at, keys);
    }
    // Stands for a read that brought nothing: a lone Escape at the end of the input becomes a key
    // here if its grace has run out by then.
    decoder.decidePending(c.lastLook, keys);
    std::vector<int> codes;
    while (!keys.empty()) {
        codes.push_back(keys.pop());
    }
    return codes;
}

// A last look by which an Escape read at 0 is decided. The cases rely on GRACE being no larger
// than this.
constexpr std::int32_t LATER = 1000;

TEST(KeyDecoder, TurnsTerminalBytesIntoTheCodesOfCharacterKeysOnly) {
    // Escapes in a row are told apart by what follows them: in four Escapes and "[A" the last
    // opens the cursor key, the third is its Alt, and the first two count, giving 27 twice. In the
    // wrap case, INT32_MIN + GRACE - 6 lies exactly GRACE ms after INT32_MAX - 5. Some literals
    // are cut in two because a hex escape takes in all the hex digits after it: "\x9b" joined
    // directly to "A" would be read as one larger number.
    const std::vector<decodeCase> cases = {
        {"character and control keys give their codes",
         {{"aZ 8\r\t\x01\x7f", 0}},
         0,
         {'a', 'Z', ' ', '8', '\r', '\t', 1, 127}},
        {"a lone Escape counts at the grace", {{"\x1b", 0}}, GRACE, {27}},
        {"one ms before the grace it is still pending", {{"\x1b", 0}}, GRACE - 1, {}},
        {"a key at the grace follows a lone Escape",
         {{"\x1b", 5}, {"a", 5 + GRACE}},
         LATER,
         {27, 'a'}},
        {"the grace holds across the clock's wrap",
         {{"\x1b", INT32_MAX - 5}},
         INT32_MIN + GRACE - 6,
         {27}},
        {"Escape pressed twice, far apart", {{"\x1b", 0}, {"\x1b", 100}}, 100 + GRACE, {27, 27}},

        {"cursor keys", {{"\x1b[A\x1b[B\x1bOC\x1bOD", 0}}, LATER, {}},
        {"a CSI with parameters", {{"\x1b[1;5A\x1b[15~\x1b[24;2~", 0}}, LATER, {}},
        {"a CSI with an intermediate", {{"\x1b[2 q", 0}}, LATER, {}},
        {"private CSI replies and mouse reports", {{"\x1b[?62;22c\x1b[<0;12;7M", 0}}, LATER, {}},
        {"SS3 function keys, also with a modifier", {{"\x1bOP\x1bO5Q", 0}}, LATER, {}},
        {"OSC ended by BEL", {{"\x1b]11;rgb:ffff/0000/0000\a", 0}}, LATER, {}},
        {"OSC ended by ST", {{"\x1b]0;title\x1b\\", 0}}, LATER, {}},
        {"DCS, APC, PM and SOS strings",
         {{"\x1bP1$r0m\x1b\\\x1b_G;ok\x1b\\\x1b^pm\x1b\\\x1bXs\x1b\\", 0}},
         LATER,
         {}},
        {"8-bit CSI, SS3, OSC and DCS",
         {{"\x9b"
           "A\x8fP\x9d"
           "0;t\a\x90q\x9c",
           0}},
         LATER,
         {}},
        {"Alt+key", {{"\x1bx\x1b\r\x1b\x7f", 0}}, LATER, {}},
        {"Escape twice in one read", {{"\x1b\x1b", 0}}, LATER, {27, 27}},
        {"a repeating Escape, one code a byte",
         {{"\x1b\x1b\x1b\x1b\x1b", 0}},
         LATER,
         {27, 27, 27, 27, 27}},
        {"Escape twice within the grace, in two reads",
         {{"\x1b", 0}, {"\x1b", GRACE - 1}},
         2 * GRACE - 1,
         {27, 27}},
        {"two Escapes are still pending before the grace", {{"\x1b\x1b", 0}}, GRACE - 1, {}},
        {"an Escape, Alt+z, an Escape", {{"\x1b\x1bz\x1b", 0}}, LATER, {27, 27}},
        {"Alt with a cursor key", {{"\x1b\x1b[A\x1b\x1bOP\x1b\x1b[1;5D", 0}}, LATER, {}},
        {"Escapes before Alt with a cursor key", {{"\x1b\x1b\x1b\x1b[A", 0}}, LATER, {27, 27}},
        {"Escape before Alt+key", {{"\x1b\x1bx", 0}}, LATER, {27}},
        {"Escape before a string", {{"\x1b\x1b]0;t\a", 0}}, LATER, {27}},
        {"Escapes inside a sequence break it off and count",
         {{"\x1b[1;\x1b\x1b", 0}},
         LATER,
         {27, 27}},
        {"Alt with a non-ASCII key", {{"\x1b\xc3\xa9", 0}}, LATER, {}},
        {"keys around sequences are kept",
         {{"a\x1b[1;5Ab\x1bOPc\x1b]0;t\ad", 0}},
         LATER,
         {'a', 'b', 'c', 'd'}},

        {"a CSI split across reads within the grace",
         {{"\x1b", 0}, {"[", GRACE - 1}, {"1;5", 2 * GRACE - 2}, {"A", 3 * GRACE - 3}},
         LATER,
         {}},
        {"an OSC split across reads within the grace",
         {{"\x1b]0;ti", 0}, {"tle\x1b", GRACE - 1}, {"\\", 2 * GRACE - 2}},
         LATER,
         {}},
        {"an 8-bit CSI split from its final byte", {{"\x9b", 0}, {"A", GRACE - 1}}, LATER, {}},
        {"a sequence cut off is dropped, and the next key counts",
         {{"\x1b[1;", 0}, {"z", GRACE}},
         LATER,
         {'z'}},
        {"a string cut off is dropped, and the next key counts",
         {{"\x1b]0;never ended", 0}, {"z", GRACE}},
         LATER,
         {'z'}},
        {"a real Escape after junk still quits",
         {{"\x1b[12;", 0}, {"\x1b", 200}},
         200 + GRACE,
         {27}},
        {"an Escape inside a string with no backslash after it is a real Escape",
         {{"\x1b]0;junk\x1b", 0}},
         GRACE,
         {27}},
        {"an Escape breaks off a CSI and starts afresh", {{"\x1b[1;\x1b[A", 0}}, LATER, {}},
        {"a control key inside a CSI is read, and the CSI goes on to its final byte",
         {{"\x1b[1;\r5Az", 0}},
         LATER,
         {'\r', 'z'}},
        {"so inside an SS3", {{"\x1bO\tPz", 0}}, LATER, {'\t', 'z'}},
        {"and inside an 8-bit CSI split across reads",
         {{"\x9b"
           "2",
           0},
          {"\x01~z", GRACE - 1}},
         LATER,
         {1, 'z'}},
        {"control bytes inside a string are part of it",
         {{"\x1b]0;a\rb\tc\x01"
           "d\az",
           0}},
         LATER,
         {'z'}},
        {"every byte from @ to ~ ends a CSI",
         {{"\x1b[@a\x1b[1;2`b\x1b[~c\x1bO@d", 0}},
         LATER,
         {'a', 'b', 'c', 'd'}},
        {"DEL inside a CSI is passed over", {{"\x1b[1\x7f;5Az", 0}}, LATER, {'z'}},

        {"UTF-8 characters give nothing",
         {{"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z", 0}},
         LATER,
         {'z'}},
        {"a continuation byte is never taken for C1",
         {{"\xc3\x9bx\xf0\x9f\x98\x80y\xe2\x80\x9dz", 0}},
         LATER,
         {'x', 'y', 'z'}},
        {"a UTF-8 character split across reads",
         {{"\xe2\x82", 0},
          {"\xac"
           "z",
           GRACE - 1}},
         LATER,
         {'z'}},
        {"a broken UTF-8 character leaves the next key alone",
         {{"\xc3"
           "a\xe2\x82\x1b",
           0}},
         LATER,
         {'a', 27}},
        {"other high bytes give nothing", {{"\x80\xbf\xc0\xc1\xf5\xff\x9cz", 0}}, LATER, {'z'}},
        {"a C1 terminator inside a string's UTF-8 text does not end it",
         {{"\x1b]0;\xc5\x9c"
           "rest\az",
           0}},
         LATER,
         {'z'}},
    };
    for (const decodeCase& c : cases) {
        EXPECT_EQ(decode(c), c.codes) << c.name;
    }
}

// The wait counts down from GRACE to 0, so a caller can use it as a timeout for its next read.
TEST(KeyDecoder, SaysHowLongUntilAPendingEscapeIsDecided) {
    keyDecoder decoder;
    console::keyQueue keys;
    // With nothing pending there is nothing to wait for, and the answer is 0.
    EXPECT_EQ(decoder.untilDecided(0), 0);
    decoder.feed(0x1b, 100, keys);
    EXPECT_TRUE(decoder.pending());
    EXPECT_EQ(decoder.untilDecided(100), GRACE);
    EXPECT_EQ(decoder.untilDecided(100 + GRACE - 1), 1);
    // An overdue decision, here by 50 ms, reads as 0 and not as a negative wait.
    EXPECT_EQ(decoder.untilDecided(100 + GRACE + 50), 0);
    // The grace is over at exactly GRACE ms, not one later: this look puts the Escape in the queue
    // and leaves nothing pending.
    decoder.decidePending(100 + GRACE, keys);
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(keys.pop(), 27);
}

TEST(KeyDecoder, AFloodFillsTheQueueAndTheRestIsDropped) {
    keyDecoder decoder;
    console::keyQueue keys;
    for (int i = 0; i < console::KEY_QUEUE_LEN + 20; ++i) {
        // The 64 values run from '0' to 'o', all printable, so each byte gives a code at once and
        // none starts a sequence.
        decoder.feed(static_cast<unsigned char>('0' + i % 64), 0, keys);
    }
    // Stops the test on a short queue, before the loop below could pop from an empty one.
    ASSERT_EQ(keys.size(), console::KEY_QUEUE_LEN);
    for (int i = 0; i < console::KEY_QUEUE_LEN; ++i) {
        // The oldest keys are the ones kept. Had the 20 extra keys pushed out the first 20, the
        // first pop would give 'D' instead of '0'.
        EXPECT_EQ(keys.pop(), '0' + i % 64);
    }
}

} // namespace
