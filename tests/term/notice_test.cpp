/*
 * Checks how smallTerminalNotice wraps its text for a given terminal width. The first test
 * compares exact lines at a few widths; the second takes each width from 1 to 80, in UTF-8 and in
 * ASCII, and checks rules that must hold whatever the breaks. Both split the notice with lines,
 * and the second also uses words and columns to look at single words and measure widths.
 */
#include "term/notice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Splits at "\r\n" and keeps empty pieces, so a doubled or trailing break shows up as an empty
// line. Text without a break gives one piece.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = text.find("\r\n", from);
        // On the last piece end is npos, and substr cuts the oversized count down to what remains.
        out.push_back(text.substr(from, end - from));
        if (end == std::string::npos) {
            return out;
        }
        from = end + 2;
    }
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) {
        out.push_back(w);
    }
    return out;
}

int columns(const std::string& text) {
    int n = 0;
    for (const char b : text) {
        n += (static_cast<unsigned char>(b) & 0xC0) == 0x80 ? 0 : 1;
    }
    return n;
}

TEST(SmallTerminalNotice, BreaksItsLinesAtSpacesToFitANarrowTerminal) {
    EXPECT_EQ(
        lines(term::smallTerminalNotice(12, 30, 25, true)),
        (std::vector<std::string>{"QUORVEX needs a terminal of", "80x12 \u2014 this one is 30x25.",
                                  "Make it larger to play on, or", "press Escape to quit."}));
    // At 70 columns "Make" would still fit after the 54 columns of the first sentence, so this
    // also pins the fixed break between the two sentences.
    EXPECT_EQ(lines(term::smallTerminalNotice(12, 70, 20, false)),
              (std::vector<std::string>{"QUORVEX needs a terminal of 80x12 - this one is 70x20.",
                                        "Make it larger to play on, or press Escape to quit."}));
    // A line as wide as the terminal fills it.
    EXPECT_EQ(lines(term::smallTerminalNotice(12, 29, 25, true))[2],
              "Make it larger to play on, or");
    // A word wider than the terminal is cut at its edge.
    EXPECT_EQ(lines(term::smallTerminalNotice(12, 5, 9, true)).front(), "QUORV");
    // The rest of a cut word gets its own line here, since "EX needs" would take 8 columns of 5.
    EXPECT_EQ(lines(term::smallTerminalNotice(12, 5, 9, true))[1], "EX");
}

TEST(SmallTerminalNotice, AtEveryWidthNoLineIsTooWideAndNoWordThatFitsIsBroken) {
    for (const bool utf8 : {true, false}) {
        for (int cols = 1; cols <= 80; ++cols) {
            const std::string text = term::smallTerminalNotice(24, cols, 3, utf8);
            std::string joined;
            std::vector<std::string> tokens;
            for (const std::string& line : lines(text)) {
                EXPECT_LE(columns(line), cols) << "'" << line << "' at " << cols;
                EXPECT_FALSE(line.empty() || line.front() == ' ' || line.back() == ' ')
                    << "'" << line << "' at " << cols;
                // Lines are joined with nothing between them, which makes a word cut at the edge
                // whole again but drops the space at an ordinary break. That is why both sides
                // lose their spaces before they are compared.
                joined += line;
                for (const std::string& w : words(line)) {
                    tokens.push_back(w);
                }
            }
            const std::string expected = "QUORVEX needs a terminal of 80x24 " +
                                         std::string(utf8 ? "\u2014" : "-") + " this one is " +
                                         std::to_string(cols) +
                                         "x3. Make it larger to play on, or press Escape to quit.";
            for (const std::string& w : words(expected)) {
                // At 5 columns "needs" must stand whole on some line, while "QUORVEX", 7 wide, may
                // be cut.
                if (columns(w) <= cols) {
                    EXPECT_NE(std::find(tokens.begin(), tokens.end(), w), tokens.end())
                        << "'" << w << "' broken at " << cols;
                }
            }
            // Nothing lost or added but the breaks.
            std::erase(joined, ' ');
            std::string unwrapped = expected;
            std::erase(unwrapped, ' ');
            EXPECT_EQ(joined, unwrapped) << "at " << cols;
        }
    }
}

} // namespace
