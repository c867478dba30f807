#include "bench/cursor_moves.h"

#include <algorithm>
#include <string>

namespace bench {
namespace {

// ESC [ row ; col H, the row left out when 1 and the column with its ';' too.
std::string positionText(int row, int col) {
    std::string text = "\x1b[";
    if (row != 1) {
        text += std::to_string(row);
    }
    if (col != 1) {
        text += ';';
        text += std::to_string(col);
    }
    text += 'H';
    return text;
}

// ESC [ n C, n left out when 1; as long as the same step up, down or back.
std::string stepText(int n) {
    std::string text = "\x1b[";
    if (n != 1) {
        text += std::to_string(n);
    }
    text += 'C';
    return text;
}

} // namespace

changedCellsWriter::changedCellsWriter(int rows, int cols, const std::array<int, 256>& glyphBytes,
                                       unsigned char blank)
    : rows(rows), cols(cols), glyphBytes(glyphBytes),
      shown(static_cast<std::size_t>(rows * cols), blank),
      positionBytes(static_cast<std::size_t>(rows * cols)),
      stepBytes(static_cast<std::size_t>(std::max(rows, cols) + 1)) {
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= cols; ++c) {
            positionBytes[static_cast<std::size_t>(at(r, c))] =
                static_cast<int>(positionText(r, c).size());
        }
    }
    for (std::size_t n = 1; n < stepBytes.size(); ++n) {
        stepBytes[n] = static_cast<int>(stepText(static_cast<int>(n)).size());
    }
}

int changedCellsWriter::send(int row, int col, unsigned char b) {
    const int bytes = shortestMove(row, col) + glyphBytes[b];
    shown[static_cast<std::size_t>(at(row, col))] = b;
    curRow = col == cols ? 0 : row;
    curCol = col + 1;
    return bytes;
}

// Dijkstra's search. A full position reaches any place from anywhere, so each
// place starts at what its own costs, and the cursor's place at nothing; the
// cheapest place not yet settled is settled next, through every move from it.
int changedCellsWriter::shortestMove(int row, int col) const {
    const std::size_t places = shown.size();
    std::vector<int> cost(positionBytes);
    if (curRow != 0) {
        cost[static_cast<std::size_t>(at(curRow, curCol))] = 0;
    }
    const int most = *std::max_element(positionBytes.begin(), positionBytes.end());
    // Places by their cost so far: every cost is at most a full position's.
    std::vector<std::vector<int>> byCost(static_cast<std::size_t>(most) + 1);
    for (std::size_t p = 0; p < places; ++p) {
        byCost[static_cast<std::size_t>(cost[p])].push_back(static_cast<int>(p));
    }
    const int target = at(row, col);
    for (int d = 0; d <= most; ++d) {
        for (std::size_t i = 0; i < byCost[static_cast<std::size_t>(d)].size(); ++i) {
            const int p = byCost[static_cast<std::size_t>(d)][i];
            if (cost[static_cast<std::size_t>(p)] != d) {
                continue;
            }
            if (p == target) {
                return d;
            }
            const int r = p / cols + 1;
            const int c = p % cols + 1;
            const auto reach = [&](int toRow, int toCol, int bytes) {
                const auto q = static_cast<std::size_t>(at(toRow, toCol));
                if (d + bytes < cost[q]) {
                    cost[q] = d + bytes;
                    byCost[static_cast<std::size_t>(cost[q])].push_back(static_cast<int>(q));
                }
            };
            for (int n = 1; n < r; ++n) {
                reach(r - n, c, stepBytes[static_cast<std::size_t>(n)]);
            }
            for (int n = 1; r + n <= rows; ++n) {
                reach(r + n, c, stepBytes[static_cast<std::size_t>(n)]);
            }
            for (int n = 1; n < c; ++n) {
                reach(r, c - n, stepBytes[static_cast<std::size_t>(n)]);
            }
            for (int n = 1; c + n <= cols; ++n) {
                reach(r, c + n, stepBytes[static_cast<std::size_t>(n)]);
            }
            reach(r, 1, 1);
            if (r < rows) {
                reach(r + 1, c, 1);
            }
            if (c > 1) {
                reach(r, c - 1, 1);
            }
            // Writing through the last column leaves the cursor where terminals differ.
            if (c < cols) {
                reach(r, c + 1, glyphBytes[shown[static_cast<std::size_t>(p)]]);
            }
        }
    }
    return cost[static_cast<std::size_t>(target)];
}

} // namespace bench
