// --fix-header: the counts become the rows that follow and the longest of
// them; every other byte stays; the new file replaces the old one whole or
// not at all.
#include "check_fixture.h"
#include "run_program.h"

#include <algorithm>
#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using namespace support;

const std::string room = "######\n#    #\n#    #\n#    #\n######\n";

std::string crlf(const std::string& text) {
    std::string out;
    for (const char c : text) {
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return out;
}

struct rewrite {
    const char* what;
    std::string before;
    std::string after;
};

class fixHeader : public scratchTest {
  protected:
    // Every name in the folder, so that a temporary file left behind shows.
    static std::vector<std::string> names() {
        std::vector<std::string> all;
        for (const auto& entry : fs::directory_iterator(".")) {
            all.push_back(entry.path().filename().string());
        }
        std::sort(all.begin(), all.end());
        return all;
    }
};

TEST_F(fixHeader, OnlyTheCountsChange) {
    std::string tall = "######\n";
    for (int i = 0; i < 13; ++i) {
        tall += "#    #\n";
    }
    tall += "######\n";
    const std::vector<rewrite> cases = {
        {"a row too many", "6 6\n" + room, "5 6\n" + room},
        {"CR-LF line ends", crlf("9 9\n" + room), crlf("5 6\n" + room)},
        {"blank lines, tabs and other bases", " \n\t0x9  011\n" + room, " \n\t5  6\n" + room},
        {"signs", "+4 +7\n" + room, "5 6\n" + room},
        {"bytes after a Ctrl-Z", "6 6\n" + room + std::string("\x1A\r\njunk\0\xff", 10),
         "5 6\n" + room + std::string("\x1A\r\njunk\0\xff", 10)},
        {"blank lines at the end stay", "2 6\n" + room + "\n\n", "5 6\n" + room + "\n\n"},
        {"a longer count", "9 6\n" + tall, "15 6\n" + tall},
        {"a carriage return inside a count goes with it", "1\r9 6\n" + room, "5 6\n" + room},
    };
    for (const rewrite& c : cases) {
        SCOPED_TRACE(c.what);
        write("stage_1.txt", c.before);
        const checked got = runChecker({"--fix-header", "stage_1.txt"});
        EXPECT_EQ(contents("stage_1.txt"), c.after);
        ASSERT_FALSE(got.out.empty());
        EXPECT_EQ(got.out[0].rfind("stage_1.txt: header set to ", 0), 0u) << got.out[0];
        EXPECT_EQ(names(), std::vector<std::string>{"stage_1.txt"});
        // The new header is one the checker has nothing to say about.
        EXPECT_EQ(runChecker({"stage_1.txt"}).out, std::vector<std::string>{});
    }
}

TEST_F(fixHeader, SaysWhatItSetAndChecksTheNewFile) {
    write("stage_1.txt", "2 9\n" + room + "#\t\n");
    const checked got = runChecker({"--fix-header", "stage_1.txt"});
    EXPECT_EQ(got.out, (std::vector<std::string>{
                           "stage_1.txt: header set to 6 rows and 6 columns",
                           "stage_1.txt:7:2: warning: a tab (byte 0x09) in the maze: the game "
                           "takes it as wall",
                           "stage_1.txt:7:3: warning: row 6 is 2 columns wide, fewer than the 6 "
                           "of the header: the game fills the last 4 with wall"}));
    EXPECT_EQ(got.status, 2);
}

TEST_F(fixHeader, KeepsTheModeAndFollowsALink) {
    fs::create_directory("real");
    write("real/maze.txt", "6 6\n" + room);
    fs::permissions("real/maze.txt",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real/maze.txt", "stage_1.txt");
    EXPECT_EQ(runChecker({"--fix-header", "stage_1.txt"}).status, 0);
    EXPECT_TRUE(fs::is_symlink("stage_1.txt"));
    EXPECT_EQ(contents("real/maze.txt"), "5 6\n" + room);
    EXPECT_EQ(fs::status("real/maze.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(std::distance(fs::directory_iterator("real"), fs::directory_iterator()), 1);
}

TEST_F(fixHeader, ARightHeaderIsLeftAlone) {
    write("stage_1.txt", "5 6\n" + room);
    struct stat before {};
    ASSERT_EQ(stat("stage_1.txt", &before), 0);
    const checked got = runChecker({"--fix-header", "stage_1.txt"});
    EXPECT_EQ(got.out, std::vector<std::string>{});
    EXPECT_EQ(got.status, 0);
    struct stat after {};
    ASSERT_EQ(stat("stage_1.txt", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(fixHeader, AFileTheGameRefusesIsLeftAlone) {
    const std::string refused = "2 0\n" + room;
    write("stage_1.txt", refused);
    const checked got = runChecker({"--fix-header", "stage_1.txt"});
    EXPECT_EQ(got.out, (std::vector<std::string>{"stage_1.txt: the maze has no rows or no columns",
                                                 "stage_1.txt: note: header left as it is"}));
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(contents("stage_1.txt"), refused);
    EXPECT_EQ(names(), std::vector<std::string>{"stage_1.txt"});
}

TEST_F(fixHeader, NotToCountsTheGameWouldRefuse) {
    // One row as it stands; 4096 rows of 63 are more than the game takes.
    std::string file = "1 63\n#" + std::string(62, ' ') + "\n";
    for (int i = 1; i < 4096; ++i) {
        file += std::string(63, '#') + "\n";
    }
    write("stage_1.txt", file);
    const checked got = runChecker({"--fix-header", "stage_1.txt"});
    ASSERT_FALSE(got.out.empty());
    EXPECT_EQ(got.out[0], "stage_1.txt: header not rewritten: with 4096 rows and 63 columns the "
                          "game would refuse it: the maze is too large: rows x (columns + 2) "
                          "must be at most 262144");
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(contents("stage_1.txt"), file);
    EXPECT_EQ(names(), std::vector<std::string>{"stage_1.txt"});
}

// The new file cannot be written whole: the old one stays as it was.
TEST_F(fixHeader, AWriteThatFailsLeavesTheOldFile) {
    const std::string old = "6 6\n" + room + std::string(400, '\n');
    write("stage_1.txt", old);
    const auto small = [] {
        const rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    const ran failed = runProgram({"--fix-header", "stage_1.txt"}, [&] {
        signal(SIGXFSZ, SIG_IGN);
        small();
    });
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out.rfind("stage_1.txt: header not rewritten: cannot write the new file: ", 0),
              0u)
        << failed.out;
    EXPECT_EQ(contents("stage_1.txt"), old);
    EXPECT_EQ(names(), std::vector<std::string>{"stage_1.txt"});

    // Killed in the middle of the new file, before the rename.
    const ran killed = runProgram({"--fix-header", "stage_1.txt"}, small);
    EXPECT_EQ(killed.signal, SIGXFSZ);
    EXPECT_EQ(contents("stage_1.txt"), old);
    const std::vector<std::string> left = names();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].rfind(".stage_1.txt.", 0), 0u);
    EXPECT_EQ(left[1], "stage_1.txt");
}

} // namespace
