// The shared reader's reading of an open file, and the checker's blind-alley
// map against the aliens' own probe.
#include "check/analysis.h"
#include "stage/probe.h"
#include "stage/stage_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <random>
#include <string>
#include <thread>

#include <pthread.h>
#include <unistd.h>

namespace {

std::atomic<int> interrupts{0};

extern "C" void countInterrupt(int) {
    interrupts.fetch_add(1);
}

class pipeEnds {
  public:
    pipeEnds() {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        read = ends[0];
        write = ends[1];
    }
    ~pipeEnds() {
        closeWrite();
        close(read);
    }
    pipeEnds(const pipeEnds&) = delete;
    pipeEnds& operator=(const pipeEnds&) = delete;
    void closeWrite() {
        if (write >= 0) {
            close(write);
            write = -1;
        }
    }
    void send(const std::string& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(write, bytes.data() + done, bytes.size() - done);
            ASSERT_GT(n, 0);
            done += static_cast<std::size_t>(n);
        }
    }

    int read = -1;
    int write = -1;
};

TEST(stageReader, AnInterruptedReadIsResumed) {
    // No SA_RESTART: each signal breaks the read off, as the game's own handlers do.
    struct sigaction sa {};
    sa.sa_handler = countInterrupt;
    sigemptyset(&sa.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGUSR1, &sa, &before), 0);
    pipeEnds p;
    std::string bytes;
    stage::readStatus status = stage::readStatus::failed;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        status = stage::readBytes(p.read, bytes);
        done = true;
    });
    const pthread_t target = reader.native_handle();
    p.send("5 6\n");
    for (int i = 0; i < 200 && interrupts.load() < 5 && !done; ++i) {
        pthread_kill(target, SIGUSR1);
        usleep(2000);
    }
    p.send("######\n");
    p.closeWrite();
    reader.join();
    sigaction(SIGUSR1, &before, nullptr);
    EXPECT_GE(interrupts.load(), 5);
    EXPECT_EQ(status, stage::readStatus::complete);
    EXPECT_EQ(bytes, "5 6\n######\n");
}

TEST(stageReader, NothingIsReadAfterACtrlZ) {
    pipeEnds p;
    // The writer stays open: a read past the Ctrl-Z would wait for ever.
    alarm(20);
    p.send("1 3\n# #\x1A and more");
    std::string bytes;
    EXPECT_EQ(stage::readBytes(p.read, bytes), stage::readStatus::complete);
    alarm(0);
    EXPECT_EQ(bytes, "1 3\n# #");
}

TEST(stageReader, ReadingStopsOneBytePastTheLimit) {
    pipeEnds p;
    const std::size_t sent = stage::FILE_LIMIT + 100000;
    std::thread writer([&] {
        p.send(std::string(sent, '#'));
        p.closeWrite();
    });
    std::string bytes;
    EXPECT_EQ(stage::readBytes(p.read, bytes), stage::readStatus::tooLarge);
    EXPECT_EQ(bytes.size(), stage::FILE_LIMIT + 1);
    // What the reader left is still in the pipe.
    std::size_t left = 0;
    char chunk[4096];
    for (ssize_t n; (n = read(p.read, chunk, sizeof chunk)) > 0;) {
        left += static_cast<std::size_t>(n);
    }
    writer.join();
    EXPECT_EQ(left, sent - stage::FILE_LIMIT - 1);
}

// A grid of row strings as the game keeps them.
stage::rowTable gridOf(const std::vector<std::string>& rows) {
    stage::rowTable grid(static_cast<std::uint16_t>(rows.size()),
                         static_cast<std::uint16_t>(rows[0].size()));
    for (std::size_t y = 0; y < rows.size(); ++y) {
        rows[y].copy(grid.scr()[y], rows[y].size());
    }
    return grid;
}

TEST(blindAlleys, TheMapAgreesWithTheAliensProbeOnEveryCell) {
    std::mt19937 random(24);
    static constexpr int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (int n = 0; n < 400; ++n) {
        const int rows = 1 + static_cast<int>(random() % 12);
        const int cols = 1 + static_cast<int>(random() % 12);
        // From open floor to mazes of narrow corridors.
        const unsigned wallPercent = random() % 80;
        std::vector<std::string> text(static_cast<std::size_t>(rows), std::string());
        for (std::string& row : text) {
            for (int x = 0; x < cols; ++x) {
                row += random() % 100 < wallPercent ? '#' : ' ';
            }
        }
        const stage::rowTable grid = gridOf(text);
        const auto wall = [&](int x, int y) {
            return stage::wallAt(grid.scr(), grid.cols(), grid.rows(), x, y);
        };
        const std::vector<std::uint8_t> blind = check::blindCells(grid);
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < cols; ++x) {
                bool expected = false;
                for (const auto& s : steps) {
                    const int fromX = x - s[0];
                    const int fromY = y - s[1];
                    expected = expected || (!wall(x, y) && !wall(fromX, fromY) &&
                                            stage::deadEnd(wall, fromX, fromY, s[0], s[1]) == 1);
                }
                EXPECT_EQ(blind[static_cast<std::size_t>(y * cols + x)] != 0, expected)
                    << "cell " << x << "," << y << " of\n"
                    << testing::PrintToString(text);
            }
        }
        if (testing::Test::HasFailure()) {
            return;
        }
    }
}

TEST(checkerPositions, CountTheFileAsItIs) {
    stage::source src;
    src.raw = "ab\r\ncd\r\r\ne";
    src.text = "ab\ncd\ne";
    const check::positions at(src);
    // a b \n c d \n e, at file lines and columns counted with their carriage returns.
    const std::vector<std::pair<std::size_t, std::size_t>> expected = {
        {1, 1}, {1, 2}, {1, 4}, {2, 1}, {2, 2}, {2, 5}, {3, 1}, {3, 2}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(at.line(i), expected[i].first) << i;
        EXPECT_EQ(at.column(i), expected[i].second) << i;
    }
}

} // namespace
