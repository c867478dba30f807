// quorvex-check as a program: the stages that ship with the game pass clean,
// colour goes only to a terminal, and the exit statuses.
#include "check_fixture.h"
#include "run_program.h"

#include <cstdlib>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace support;

class checkProgram : public scratchTest {};

TEST_F(checkProgram, TheBundledStagesPassClean) {
    const fs::path stages = fs::path(QUORVEX_SOURCE_DIR) / "stages";
    fs::current_path(stages);
    const ran all = runProgram({});
    fs::current_path(scratch.path());
    EXPECT_EQ(all.status, 0);
    // Blind alleys are part of the later stages' design: a note, no warning.
    for (const std::string& line : splitLines(all.out)) {
        EXPECT_NE(line.find(": note: "), std::string::npos) << line;
    }
    std::vector<std::string> files;
    for (int n = 1; n <= 9; ++n) {
        files.push_back((stages / ("stage_" + std::to_string(n) + ".txt")).string());
    }
    EXPECT_EQ(runChecker(files).status, 0);
}

TEST_F(checkProgram, ColourOnlyOnATerminalAndWithoutNoColor) {
    write("stage_1.txt", "3 4\n# ##\n#  #\n####\n");
    const auto coloured = [](const ran& r) { return r.out.find("\x1b[") != std::string::npos; };
    EXPECT_TRUE(coloured(runProgram(
        {"--map", "stage_1.txt"}, [] { unsetenv("NO_COLOR"); }, true)));
    EXPECT_FALSE(coloured(runProgram(
        {"--map", "stage_1.txt"}, [] { setenv("NO_COLOR", "", 1); }, true)));
    const ran piped = runProgram({"--map", "stage_1.txt"}, [] { unsetenv("NO_COLOR"); });
    EXPECT_FALSE(coloured(piped));
    EXPECT_NE(piped.out.find("\n#*##\n"), std::string::npos) << piped.out;
}

TEST_F(checkProgram, ExitStatuses) {
    write("clean.txt", "4 6\n######\n#    #\n#    #\n######\n");
    write("warned.txt", "5 6\n######\n#    #\n#    #\n######\n");
    write("refused.txt", "0 6\n");
    EXPECT_EQ(runProgram({"clean.txt"}).status, 0);
    EXPECT_EQ(runProgram({"warned.txt", "clean.txt"}).status, 2);
    EXPECT_EQ(runProgram({"clean.txt", "refused.txt", "warned.txt"}).status, 1);
    EXPECT_EQ(runProgram({"--frobnicate"}).status, 2);
    const ran version = runProgram({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "quorvex-check 1.0.0\n");
    EXPECT_EQ(runProgram({"--help"}).status, 0);
}

// Standard error into a file of the folder, for the report's own failures.
void errorsTo(const char* file) {
    const int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
}

// Standard output on a device that is always full; errors to err.txt.
void outputFull() {
    errorsTo("err.txt");
    const int fd = open("/dev/full", O_WRONLY);
    dup2(fd, STDOUT_FILENO);
    close(fd);
}

// A stage with a row less than its header says, and the same put right.
const std::string warned = "5 6\n######\n#    #\n#    #\n######\n";
const std::string fixed = "4 6\n######\n#    #\n#    #\n######\n";

// A report that cannot be written is an error: a line on standard error and
// status 1, which tells of a header already set.
TEST_F(checkProgram, AReportThatCannotBeWrittenIsAnError) {
    const auto full = outputFull;
    const auto closed = [] {
        errorsTo("err.txt");
        close(STDOUT_FILENO);
    };
    const std::string noSpace = "quorvex-check: cannot write the report: No space left on device";
    const std::string isClosed =
        "quorvex-check: cannot write the report: standard output is closed";
    struct output {
        const char* what;
        std::vector<std::string> args;
        std::function<void()> redirect;
        std::string said;
        std::string after;
    };
    const std::vector<output> outputs = {
        {"full", {"stage_1.txt"}, full, noSpace, warned},
        {"closed", {"stage_1.txt"}, closed, isClosed, warned},
        {"full, the header set",
         {"--fix-header", "stage_1.txt"},
         full,
         noSpace + "; stage_1.txt: header set to 4 rows and 6 columns",
         fixed},
        {"closed, nothing set", {"--fix-header", "stage_1.txt"}, closed, isClosed, warned},
    };
    for (const output& o : outputs) {
        SCOPED_TRACE(o.what);
        write("stage_1.txt", warned);
        EXPECT_EQ(runProgram(o.args, o.redirect).status, 1);
        EXPECT_EQ(splitLines(contents("err.txt")), std::vector<std::string>{o.said});
        EXPECT_EQ(contents("stage_1.txt"), o.after);
    }
    // A clean file has nothing to report.
    write("stage_1.txt", fixed);
    EXPECT_EQ(runProgram({"stage_1.txt"}, full).status, 0);
    EXPECT_EQ(contents("err.txt"), "");
}

// A file's access time set far back, so that a read of it shows: the file
// system sets it again on the next read, where it keeps access times.
void markUnread(const char* name) {
    const timespec times[2] = {{0, 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(utimensat(AT_FDCWD, name, times, 0), 0);
}

bool readSinceMarked(const char* name) {
    struct stat st {};
    return stat(name, &st) == 0 && st.st_atim.tv_sec != 0;
}

// Once a report is lost, the run ends there: no later file is checked or
// rewritten, whether named or found as the game finds its stages.
TEST_F(checkProgram, NothingAfterAReportThatCannotBeWritten) {
    write("read.txt", "a file read here");
    markUnread("read.txt");
    contents("read.txt");
    // Without access times, only what is rewritten shows.
    const bool readsShow = readSinceMarked("read.txt");
    const std::vector<std::vector<std::string>> runs = {
        {"--fix-header", "stage_1.txt", "stage_2.txt", "stage_3.txt"},
        {"--fix-header"},
    };
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(args.size());
        for (const char* name : {"stage_1.txt", "stage_2.txt", "stage_3.txt"}) {
            write(name, warned);
            markUnread(name);
        }
        EXPECT_EQ(runProgram(args, outputFull).status, 1);
        if (readsShow) {
            EXPECT_FALSE(readSinceMarked("stage_2.txt"));
            EXPECT_FALSE(readSinceMarked("stage_3.txt"));
        }
        EXPECT_EQ(splitLines(contents("err.txt")),
                  std::vector<std::string>{"quorvex-check: cannot write the report: No space left "
                                           "on device; stage_1.txt: header set to 4 rows and 6 "
                                           "columns"});
        EXPECT_EQ(contents("stage_1.txt"), fixed);
        EXPECT_EQ(contents("stage_2.txt"), warned);
        EXPECT_EQ(contents("stage_3.txt"), warned);
    }
}

} // namespace
