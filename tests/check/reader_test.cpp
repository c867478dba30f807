// The shared reader's reading of an open file, and the checker's blind-alley
// map against the aliens' own probe.
#include "check/analysis.h"
#include "stage/probe.h"
#include "stage/stage_file.h"
#include "support/scratch_folder.h"
#include "support/stage_faults.h"
#include "support/stage_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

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

// What a text reader gives of the file fd, and why it ended.
struct readText {
    std::string bytes;
    stage::textReader::end why = stage::textReader::end::notYet;
};

readText readAll(int fd) {
    stage::fileBytes bytes(fd);
    stage::textReader in(bytes);
    readText got;
    for (int c; (c = in.get()) >= 0;) {
        got.bytes.push_back(static_cast<char>(c));
    }
    got.why = in.ended();
    return got;
}

TEST(stageReader, AnInterruptedReadIsResumed) {
    // No SA_RESTART: each signal breaks the read off, as the game's own handlers do.
    struct sigaction sa {};
    sa.sa_handler = countInterrupt;
    sigemptyset(&sa.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGUSR1, &sa, &before), 0);
    pipeEnds p;
    readText got;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        got = readAll(p.read);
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
    EXPECT_EQ(got.why, stage::textReader::end::endOfFile);
    EXPECT_EQ(got.bytes, "5 6\n######\n");
}

TEST(stageReader, NothingIsReadAfterACtrlZ) {
    pipeEnds p;
    // The writer stays open: a read past the Ctrl-Z would wait for ever.
    alarm(20);
    p.send("1 3\n# #\x1A and more");
    const readText got = readAll(p.read);
    alarm(0);
    EXPECT_EQ(got.why, stage::textReader::end::ctrlZ);
    EXPECT_EQ(got.bytes, "1 3\n# #");
}

TEST(stageReader, ReadingStopsOneBytePastTheLimit) {
    pipeEnds p;
    const std::size_t sent = stage::FILE_LIMIT + 100000;
    std::thread writer([&] {
        p.send(std::string(sent, '#'));
        p.closeWrite();
    });
    const readText got = readAll(p.read);
    EXPECT_EQ(got.why, stage::textReader::end::tooLarge);
    // The byte past the limit is read, to know there is one, but not taken.
    EXPECT_EQ(got.bytes.size(), stage::FILE_LIMIT);
    // What the reader left is still in the pipe.
    std::size_t left = 0;
    char chunk[4096];
    for (ssize_t n; (n = read(p.read, chunk, sizeof chunk)) > 0;) {
        left += static_cast<std::size_t>(n);
    }
    writer.join();
    EXPECT_EQ(left, sent - stage::FILE_LIMIT - 1);
}

// The file is read a block at a time, and the counts may stand anywhere in
// it: wherever a block ends, inside a sign, a prefix or a number, they read
// the same.
TEST(stageReader, CountsReadTheSameWhereverABlockEnds) {
    const support::scratchFolder scratch{"blocks"};
    const std::string maze = "+3 +0x6\n######\n#    #\n######\n";
    // Each byte of the counts the last of a block, for any block of a
    // multiple of 512 bytes up to 8 KiB.
    std::vector<std::size_t> blanks;
    for (std::size_t end = 512; end <= 8192; end += 512) {
        for (std::size_t before = 1; before <= 8; ++before) {
            blanks.push_back(end - before);
        }
    }
    for (const std::size_t blank : blanks) {
        support::writeFile("stage_1.txt", std::string(blank, '\n') + maze);
        const stage::result file = stage::read("stage_1.txt");
        ASSERT_EQ(file.what, stage::outcome::loaded) << blank;
        ASSERT_EQ(file.grid.rows(), 3) << blank;
        ASSERT_EQ(file.grid.cols(), 6) << blank;
        ASSERT_EQ(std::string(file.grid.scr()[1]), "#    #\n") << blank;
    }
}

// A stage file of the shapes counts and rows come in: counts in any base and
// sign, behind blank lines that may reach past the first block; rows short,
// long or missing, with either line end; the bytes that mean something to the
// reader among them.
std::string randomStage(std::mt19937& random) {
    const auto pick = [&random](int n) {
        return static_cast<int>(random() % static_cast<unsigned>(n));
    };
    const char* const blanks[] = {"\n", " ", "\r\n", "\t"};
    std::string file;
    // Often up to where the first block ends within the counts.
    const std::size_t blankBytes = pick(3) == 0 ? 4095 - static_cast<std::size_t>(pick(10))
                                                : static_cast<std::size_t>(pick(3));
    while (file.size() < blankBytes) {
        file += " \n\t\r"[pick(4)];
    }
    const auto count = [&](int n) {
        const char* const forms[] = {"%d", "0%o", "0x%x", "+%d", "0X%X", " %d"};
        char text[16];
        std::snprintf(text, sizeof text, forms[pick(6)], n);
        return std::string(text);
    };
    const int rows = 1 + pick(6);
    const int cols = 1 + pick(9);
    const char* const afterCols[] = {"\n", "\r\n", " \n", "x", ""};
    file += count(rows) + blanks[pick(4)] + count(cols) + afterCols[pick(5)];
    const char cells[] = {' ', ' ', ' ', '#', '#', '\t', '\xff', '\0', '\r', '\x1A'};
    for (int y = rows - 1 + pick(3); y > 0; --y) {
        for (int x = cols - 2 + pick(5); x > 0; --x) {
            file += cells[pick(pick(8) == 0 ? 10 : 5)];
        }
        file += pick(3) == 0 ? "\r\n" : "\n";
    }
    if (pick(3) == 0) {
        file.pop_back();
    }
    return file;
}

// What the counts and rows are read from: the text as a stream in text mode
// gives it, carriage returns dropped and a Ctrl-Z ending it; the game reads
// it with fscanf "%i", then "%i%*c", then fgets with the limit cols + 2 per
// row. Every file the reader takes must read so, byte for byte, and every file
// it refuses for its counts must not have them.
TEST(stageReader, ReadsAsTheCLibraryReadsTheText) {
    const support::scratchFolder scratch{"stdio"};
    std::mt19937 random(1998);
    int loaded = 0;
    const int files = 2000;
    for (int i = 0; i < files; ++i) {
        const std::string file = randomStage(random);
        SCOPED_TRACE(testing::PrintToString(file));
        std::string text;
        for (const char c : file.substr(0, file.find('\x1A'))) {
            if (c != '\r') {
                text += c;
            }
        }
        // A new file each time: one truncated and written again waits for the disk.
        std::filesystem::remove("stage_1.txt");
        support::writeFile("stage_1.txt", file);
        const stage::result got = stage::read("stage_1.txt");
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(
            fmemopen(text.data(), text.size(), "r"), std::fclose);
        ASSERT_NE(stream, nullptr);
        int rows = -1;
        int cols = -1;
        const bool counts = std::fscanf(stream.get(), "%i", &rows) == 1 &&
                            std::fscanf(stream.get(), "%i%*c", &cols) == 1;
        if (got.what == stage::outcome::refused &&
            std::string(got.fault) == "the file does not begin with the row and column counts") {
            EXPECT_FALSE(counts);
        }
        if (got.what == stage::outcome::loaded) {
            ++loaded;
            ASSERT_TRUE(counts);
            ASSERT_EQ(got.grid.rows(), rows);
            ASSERT_EQ(got.grid.cols(), cols);
            const auto size = static_cast<std::size_t>(cols) + 2;
            for (int y = 0; y < rows; ++y) {
                std::string row(size, '\0');
                // Once the text has ended, nothing is stored.
                if (std::fgets(row.data(), cols + 2, stream.get()) == nullptr) {
                    row.assign(size, '\0');
                }
                ASSERT_EQ(std::string(got.grid.scr()[y], size), row) << "row " << y;
            }
            EXPECT_EQ(std::ferror(stream.get()), 0);
        }
    }
    // Most files play; enough to count.
    EXPECT_GT(loaded, files / 2);
}

// Counts that a 32-bit long would wrap or hold at its limits read as the
// C library reads them into 64 bits, whatever the width of long where the
// game is built: refused for what they say, never played as a small maze,
// and held at the 64-bit limits past those, as strtoll holds them.
TEST(stageReader, HostileCountsReadAsIn64Bits) {
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
    const std::string tooMany = support::tooManyRowsOrColumns();
    const std::string none = "the maze has no rows or no columns";
    struct hostile {
        const char* rows;
        const char* cols;
        std::int64_t rowsRead;
        std::int64_t colsRead;
        std::string fault;
    };
    const std::vector<hostile> cases = {
        // 3 in 32 bits.
        {"4294967299", "5", 4294967299, 5, tooMany},
        {"5", "4294967299", 5, 4294967299, tooMany},
        {"0x100000003", "5", 4294967299, 5, tooMany},
        {"040000000003", "5", 4294967299, 5, tooMany},
        {"-4294967293", "5", -4294967293, 5, none},
        // Negative, or the 32-bit limit, in 32 bits.
        {"2147483648", "5", 2147483648, 5, tooMany},
        {"5", "0x80000000", 5, 2147483648, tooMany},
        {"-2147483649", "5", -2147483649, 5, none},
        {"4294967296", "5", 4294967296, 5, tooMany},
        // At the 64-bit limits and past them.
        {"9223372036854775807", "5", most, 5, tooMany},
        {"9223372036854775808", "5", most, 5, tooMany},
        {"99999999999999999999999999", "5", most, 5, tooMany},
        {"0x8000000000000003", "5", most, 5, tooMany},
        {"01000000000000000000003", "5", most, 5, tooMany},
        {"-9223372036854775808", "5", least, 5, none},
        {"-9223372036854775809", "5", least, 5, none},
        {"-0x8000000000000001", "5", least, 5, none},
        {"5", "-99999999999999999999", 5, least, none},
    };
    for (const hostile& c : cases) {
        const std::string file = std::string(c.rows) + " " + c.cols + "\n# #\n# #\n# #\n";
        SCOPED_TRACE(file);
        // The table as the 64-bit C library reads it.
        ASSERT_EQ(std::strtoll(c.rows, nullptr, 0), c.rowsRead);
        ASSERT_EQ(std::strtoll(c.cols, nullptr, 0), c.colsRead);
        stage::memoryBytes bytes(file);
        check::source src;
        const stage::result got = check::look(bytes, src);
        EXPECT_EQ(got.what, stage::outcome::refused);
        EXPECT_EQ(got.fault, c.fault);
        EXPECT_TRUE(src.counts);
        EXPECT_EQ(src.rows, c.rowsRead);
        EXPECT_EQ(src.cols, c.colsRead);
        // The game's own read, without the checker's look.
        stage::memoryBytes again(file);
        stage::textReader in(again);
        EXPECT_EQ(stage::read(in).fault, c.fault);
    }
}

// Bytes this process has read from files so far.
std::size_t bytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::size_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

// The game reads a small maze and stops: a tail of megabytes is never read.
TEST(stageReader, ReadingStopsWhereTheRowsEnd) {
    const support::scratchFolder scratch{"tail"};
    const std::string maze = "3 6\n######\n#    #\n######\n";
    support::writeFile("stage_1.txt", maze + std::string(3 << 20, '#'));
    const std::size_t before = bytesRead();
    const stage::result file = stage::read("stage_1.txt");
    const std::size_t read = bytesRead() - before;
    EXPECT_EQ(file.what, stage::outcome::loaded);
    // What a read of a block or two may bring beyond the rows, and no more.
    EXPECT_LT(read, 16384u);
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
    check::source src;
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
