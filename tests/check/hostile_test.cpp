// Stage files a careless or malicious author could leave: a named pipe, a
// directory, a device, a loop of links, counts and rows too large; as the first stage
// and as a later one, the game and the checker refuse each with status 1 and
// the same line, and nothing waits.
#include "check_fixture.h"

#include <cerrno>
#include <cstring>
#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace support;

struct hostileKind {
    const char* what;
    std::function<void(const std::string&)> make;
    std::string fault;
};

std::vector<hostileKind> hostileKinds() {
    return {
        {"a named pipe", [](const std::string& name) { ASSERT_EQ(mkfifo(name.c_str(), 0600), 0); },
         "it is a named pipe, not a stage file"},
        {"a directory", [](const std::string& name) { fs::create_directory(name); },
         "it is a directory, not a stage file"},
        {"a link to an endless device",
         [](const std::string& name) { fs::create_symlink("/dev/zero", name); },
         "it is a device, not a stage file"},
        {"a link to a terminal",
         [](const std::string& name) { fs::create_symlink("/dev/tty", name); },
         "it is a device, not a stage file"},
        {"a loop of links",
         [](const std::string& name) {
             fs::create_symlink("loop", name);
             fs::create_symlink(name, "loop");
         },
         "it is a loop of symbolic links"},
        {"a row that ends one byte past the limit",
         [](const std::string& name) {
             std::ofstream(name, std::ios::binary)
                 << "1 3\n# #" << std::string(stage::FILE_LIMIT - 7, '\r') << '\n';
         },
         fileTooLarge()},
        {"blank lines before the counts, past the limit",
         [](const std::string& name) {
             std::ofstream(name, std::ios::binary)
                 << std::string(stage::FILE_LIMIT + 1, '\n') << "1 3\n# #\n";
         },
         fileTooLarge()},
    };
}

class hostileStages : public scratchTest {
  protected:
    void SetUp() override {
        scratchTest::SetUp();
        // A load that waits on the file ends the test instead of hanging it.
        alarm(20);
    }
    void TearDown() override {
        alarm(0);
        scratchTest::TearDown();
    }
};

TEST_F(hostileStages, RefusedAsTheFirstStage) {
    for (const hostileKind& kind : hostileKinds()) {
        SCOPED_TRACE(kind.what);
        fs::remove_all("stage_1.txt");
        fs::remove_all("loop");
        kind.make("stage_1.txt");
        const std::string said = "stage_1.txt: " + kind.fault;
        const played game = playStage(1);
        EXPECT_EQ(game.status, 1);
        EXPECT_EQ(game.screen, std::vector<std::string>{said});
        const checked checker = runChecker({"stage_1.txt"});
        EXPECT_EQ(checker.status, 1);
        EXPECT_EQ(checker.out, std::vector<std::string>{said});
        // Without file names the checker finds it as the game does.
        EXPECT_EQ(runChecker({}).out, std::vector<std::string>{said});
    }
}

TEST_F(hostileStages, RefusedAsALaterStage) {
    write("stage_1.txt", plainStage);
    for (const hostileKind& kind : hostileKinds()) {
        SCOPED_TRACE(kind.what);
        fs::remove_all("stage_2.txt");
        fs::remove_all("loop");
        kind.make("stage_2.txt");
        const std::string said = "stage_2.txt: " + kind.fault;
        const played game = playStage(2);
        EXPECT_EQ(game.status, 1);
        EXPECT_EQ(game.screen, std::vector<std::string>{said});
        const checked checker = runChecker({"stage_2.txt"});
        EXPECT_EQ(checker.status, 1);
        EXPECT_EQ(checker.out, std::vector<std::string>{said});
        // Found after stage 1 when the checker goes through the stages itself.
        const checked all = runChecker({});
        EXPECT_EQ(all.status, 1);
        ASSERT_FALSE(all.out.empty());
        EXPECT_EQ(all.out.back(), said);
    }
}

TEST_F(hostileStages, AFileThatCannotBeReadIsTroubleReading) {
    // A regular file to look at, whose first page is not there to read.
    fs::create_symlink("/proc/self/mem", "stage_1.txt");
    const played first = playStage(1);
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(first.screen, std::vector<std::string>{"Trouble reading file"});
    fs::rename("stage_1.txt", "stage_2.txt");
    write("stage_1.txt", plainStage);
    const played later = playStage(2);
    EXPECT_EQ(later.status, 1);
    EXPECT_EQ(later.screen, std::vector<std::string>{"Trouble reading file"});
    EXPECT_EQ(runChecker({"stage_2.txt"}).out,
              std::vector<std::string>{"stage_2.txt: Trouble reading file"});
}

TEST_F(hostileStages, ALinkToNothingIsAMissingStage) {
    fs::create_symlink("nowhere", "stage_1.txt");
    const played first = playStage(1);
    EXPECT_EQ(first.status, 0);
    EXPECT_TRUE(first.screen.empty());
    fs::rename("stage_1.txt", "stage_2.txt");
    write("stage_1.txt", plainStage);
    // Stage 1 stays: the game has been won.
    EXPECT_EQ(playStage(2).status, 0);
    EXPECT_EQ(runChecker({"stage_2.txt"}).status, 1);
}

TEST_F(hostileStages, AFileThatMayNotBeReadIsRefusedNotMissing) {
    write("stage_1.txt", plainStage);
    fs::permissions("stage_1.txt", fs::perms::none);
    // Root reads anything: look as nobody, in a child of its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && setuid(65534) != 0) {
            _exit(3);
        }
        const stage::result file = stage::read("stage_1.txt");
        _exit(file.what == stage::outcome::refused && file.fault == std::strerror(EACCES) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
