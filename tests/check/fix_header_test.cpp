// --fix-header: the counts become the rows that follow and the longest of
// them; every other byte stays; the new file replaces the old one whole or
// not at all.
#include "check_fixture.h"
#include "run_program.h"

#include "check/fix_header.h"

#include "support/call_filter.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The user nobody, and its group, on Debian.
constexpr uid_t nobody = 65534;

// What `look` says, run as nobody in a child of its own: 0 when true.
int asNobody(const std::function<bool()>& look) {
    const pid_t child = fork();
    if (child == 0) {
        _exit(setgid(nobody) == 0 && setuid(nobody) == 0 && look() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A group the user may give a file that is not their primary one: for root,
// one made up here; for another user, one they are in as well, if any.
std::optional<gid_t> groupNotTheUsers() {
    if (geteuid() == 0) {
        return 4242;
    }
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
    groups.resize(static_cast<std::size_t>(
        std::max(getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
    for (const gid_t group : groups) {
        if (group != getegid()) {
            return group;
        }
    }
    return std::nullopt;
}

const char* const NO_OTHER_GROUP =
    "the user is in no group but their primary one, so no file of another group of theirs "
    "can be made";

// Every signal whose default action ends a program, found by raising each in
// a child of its own: all but SIGKILL, on which no program can act, and those
// the C library keeps for itself, which no program may handle.
std::vector<int> endingSignals() {
    std::vector<int> found;
    for (int sig = 1; sig <= SIGRTMAX; ++sig) {
        struct sigaction was {};
        if (sig == SIGKILL || sigaction(sig, nullptr, &was) != 0) {
            continue;
        }
        const pid_t child = fork();
        if (child == 0) {
            prctl(PR_SET_DUMPABLE, 0);
            signal(sig, SIG_DFL);
            sigset_t one;
            sigemptyset(&one);
            sigaddset(&one, sig);
            sigprocmask(SIG_UNBLOCK, &one, nullptr);
            raise(sig);
            _exit(0);
        }
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, WUNTRACED), child);
        if (WIFSTOPPED(status)) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        } else if (WIFSIGNALED(status) && WTERMSIG(status) == sig) {
            found.push_back(sig);
        }
    }
    return found;
}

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
        // Counts the game refuses over rows it would play: what --fix-header is for.
        {"no columns", "2 0\n" + room, "5 6\n" + room},
        {"too few rows to hold a free cell", "1 6\n" + room, "5 6\n" + room},
        {"too few columns to hold a free cell", "5 1\n" + room, "5 6\n" + room},
        {"too many columns", "9 " + std::to_string(stage::MAX_COLS + 1) + "\n" + room,
         "5 6\n" + room},
        {"a negative count", "-5 6\n" + room, "5 6\n" + room},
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

// Set-user-ID, set-group-ID and sticky bits as well as the permissions.
TEST_F(fixHeader, KeepsEveryModeBit) {
    for (const mode_t mode : {04755, 02755, 01644, 07775, 0400}) {
        SCOPED_TRACE(mode);
        write("stage_1.txt", "6 6\n" + room);
        ASSERT_EQ(chmod("stage_1.txt", mode), 0);
        EXPECT_EQ(runChecker({"--fix-header", "stage_1.txt"}).status, 0);
        EXPECT_EQ(contents("stage_1.txt"), "5 6\n" + room);
        struct stat after {};
        ASSERT_EQ(stat("stage_1.txt", &after), 0);
        EXPECT_EQ(after.st_mode & 07777, mode);
    }
}

// A stage shared with a group of the user's that is not their primary one:
// the new file, made in the user's group, is given the old one's, and its
// set-ID bits, which giving a file a group clears, after it.
TEST_F(fixHeader, KeepsAGroupThatIsNotTheUsers) {
    const std::optional<gid_t> group = groupNotTheUsers();
    if (!group) {
        GTEST_SKIP() << NO_OTHER_GROUP;
    }
    for (const mode_t mode : {0664, 06775, 07775}) {
        SCOPED_TRACE(mode);
        write("stage_1.txt", "6 6\n" + room);
        ASSERT_EQ(chown("stage_1.txt", geteuid(), *group), 0);
        ASSERT_EQ(chmod("stage_1.txt", mode), 0);
        EXPECT_EQ(runChecker({"--fix-header", "stage_1.txt"}).status, 0);
        EXPECT_EQ(contents("stage_1.txt"), "5 6\n" + room);
        struct stat after {};
        ASSERT_EQ(stat("stage_1.txt", &after), 0);
        EXPECT_EQ(after.st_uid, geteuid());
        EXPECT_EQ(after.st_gid, *group);
        EXPECT_EQ(after.st_mode & 07777, mode);
        EXPECT_EQ(names(), std::vector<std::string>{"stage_1.txt"});
    }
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

// Refused, and no header would mend it: the file stays as it is.
TEST_F(fixHeader, AFileTheGameRefusesIsLeftAlone) {
    struct refusedFile {
        const char* what;
        std::string file;
        std::vector<std::string> said;
    };
    const std::vector<refusedFile> cases = {
        {"no counts",
         "rows\n" + room,
         {"stage_1.txt: the file does not begin with the row and column counts",
          "stage_1.txt: note: header left as it is"}},
        {"the counts those of the rows",
         "2 3\n###\n###\n",
         {"stage_1.txt: no free cell in the maze", "stage_1.txt: note: header left as it is"}},
        {"no free cell in the rows that follow either",
         "1 3\n###\n###\n",
         {"stage_1.txt: no free cell in the maze",
          "stage_1.txt: header not rewritten: with 2 rows and 3 columns the game would refuse "
          "it: no free cell in the maze",
          "stage_1.txt:1:1: note: the header says 1 row, but 2 follow"}},
    };
    for (const refusedFile& c : cases) {
        SCOPED_TRACE(c.what);
        write("stage_1.txt", c.file);
        const checked got = runChecker({"--fix-header", "stage_1.txt"});
        EXPECT_EQ(got.out, c.said);
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(contents("stage_1.txt"), c.file);
        EXPECT_EQ(names(), std::vector<std::string>{"stage_1.txt"});
    }
}

// Root fixing another user's stage gives it back to them as it was.
TEST_F(fixHeader, KeepsTheOwnerAndGroup) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "not root: a file of another user's owner and group is not tested";
    }
    write("stage_1.txt", "6 6\n" + room);
    ASSERT_EQ(chown("stage_1.txt", nobody, nobody), 0);
    ASSERT_EQ(chmod("stage_1.txt", 0640), 0);
    EXPECT_EQ(runChecker({"--fix-header", "stage_1.txt"}).status, 0);
    struct stat after {};
    ASSERT_EQ(stat("stage_1.txt", &after), 0);
    EXPECT_EQ(after.st_uid, nobody);
    EXPECT_EQ(after.st_gid, nobody);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    // The owner can read it still.
    fs::permissions(scratch.path(), fs::perms::others_exec, fs::perm_options::add);
    const std::string fixed = "5 6\n" + room;
    EXPECT_EQ(asNobody([&] { return contents("stage_1.txt") == fixed; }), 0);
}

// An owner and group the checker cannot give the new file: the old one stays.
TEST_F(fixHeader, AnOwnerItCannotKeepLeavesTheFile) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "not root: no other user to run as; an owner that cannot be kept is not "
                        "tested";
    }
    const std::string old = "6 6\n" + room;
    write("stage_1.txt", old);
    ASSERT_EQ(chmod("stage_1.txt", 0666), 0);
    // Nobody may write in the folder, but the file is root's.
    fs::permissions(scratch.path(), fs::perms::all);
    const ran got = runProgram({"--fix-header", "stage_1.txt"}, [] {
        if (setgid(nobody) != 0 || setuid(nobody) != 0) {
            _exit(3);
        }
    });
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "stage_1.txt: header not rewritten: cannot give the new file the old one's "
                       "owner and group (user 0, group 0): Operation not permitted\n"
                       "stage_1.txt:1:1: warning: the header says 6 rows, but 5 follow\n");
    EXPECT_EQ(contents("stage_1.txt"), old);
    EXPECT_EQ(names(), std::vector<std::string>{"stage_1.txt"});
}

// A save that lands while the header is rewritten is what the author wants:
// the checker finds the file is no longer the one it read, and leaves it.
TEST_F(fixHeader, ASaveThatLandsMeanwhileIsKept) {
    struct save {
        const char* what;
        std::function<void()> land;
        std::string after;
        // Whether it lands between the check and the rewrite, not during it.
        bool early = false;
    };
    const std::string saved = "5 6\n" + room.substr(0, room.size() - 3) + "#\n\n";
    std::vector<save> saves = {
        {"saved as a new file",
         [&] {
             write("saving", saved);
             fs::rename("saving", "stage_1.txt");
         },
         saved},
        {"written in place, to the same size",
         [&] {
             std::fstream f("stage_1.txt", std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(12);
             f << '#';
         },
         "6 6\n######\n##   #\n#    #\n#    #\n######\n"},
        {"written in place, in the header",
         [&] {
             std::fstream f("stage_1.txt", std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(2);
             f << '7';
         },
         "6 7\n" + room},
        {"grown", [&] { std::ofstream("stage_1.txt", std::ios::app) << "notes\n"; },
         "6 6\n" + room + "notes\n"},
        {"cut short", [&] { fs::resize_file("stage_1.txt", 4); }, "6 6\n"},
        {"made read-only", [&] { fs::permissions("stage_1.txt", fs::perms::owner_read); },
         "6 6\n" + room},
        {"a note changed in place before the rewrite began",
         [&] {
             std::fstream f("stage_1.txt", std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(static_cast<std::streamoff>(4 + room.size()));
             f << 'N';
         },
         "5 6\n" + room + "N\n", true},
        {"notes added before the rewrite began",
         [&] { std::ofstream("stage_1.txt", std::ios::app) << "notes\n"; },
         "5 6\n" + room + "n\nnotes\n", true},
    };
    if (const std::optional<gid_t> group = groupNotTheUsers()) {
        saves.push_back({"given to another group",
                         [group] { ASSERT_EQ(chown("stage_1.txt", geteuid(), *group), 0); },
                         "6 6\n" + room});
    }
    for (const save& s : saves) {
        SCOPED_TRACE(s.what);
        // A new file, whatever the last save left: read-only stops none but root.
        fs::remove("stage_1.txt");
        // Early, in a note after the rows, which the game does not read.
        write("stage_1.txt", s.early ? "5 6\n" + room + "n\n" : "6 6\n" + room);
        check::source src;
        ASSERT_EQ(check::look("stage_1.txt", src).what, stage::outcome::loaded);
        if (s.early) {
            s.land();
        }
        const check::rewrite got =
            check::rewriteHeader("stage_1.txt", src, 5, 6, s.early ? nullptr : s.land);
        EXPECT_FALSE(got.done);
        EXPECT_EQ(got.why, "it changed while it was being checked, and is left as it now is");
        EXPECT_EQ(contents("stage_1.txt"), s.after);
        EXPECT_EQ(names(), std::vector<std::string>{"stage_1.txt"});
    }
}

// Where file times are coarse, a save of the same size within one tick of
// the clock leaves size and times as the checker saw them: the bytes, which
// are no longer those it checked, tell it. As if saved so just before the
// rewrite began, the checker's reading is given bytes the file no longer has.
TEST_F(fixHeader, BytesOtherThanThoseCheckedLeaveTheFile) {
    const std::string old = "6 6\n" + room;
    const std::vector<std::pair<const char*, std::function<void(std::string&)>>> readings = {
        {"a byte of a row", [](std::string& bytes) { bytes[12] = '#'; }},
        {"a row more than the file has", [](std::string& bytes) { bytes += "#    #\n"; }},
    };
    for (const auto& [what, save] : readings) {
        SCOPED_TRACE(what);
        write("stage_1.txt", old);
        check::source src;
        ASSERT_EQ(check::look("stage_1.txt", src).what, stage::outcome::loaded);
        save(src.raw);
        save(src.text);
        const check::rewrite got = check::rewriteHeader("stage_1.txt", src, 5, 6);
        EXPECT_FALSE(got.done);
        EXPECT_EQ(got.why, "it changed while it was being checked, and is left as it now is");
        EXPECT_EQ(contents("stage_1.txt"), old);
        EXPECT_EQ(names(), std::vector<std::string>{"stage_1.txt"});
    }
}

// Any signal that would end the checker before the rename, every one there
// is, takes the new file with it, and still ends it as the signal would; one
// ignored changes nothing.
TEST_F(fixHeader, AnInterruptBeforeTheRenameLeavesNothing) {
    const std::string old = "6 6\n" + room;
    const std::vector<int> signals = endingSignals();
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGABRT, SIGSEGV, SIGBUS, SIGRTMIN, SIGRTMAX}) {
        EXPECT_NE(std::find(signals.begin(), signals.end(), sig), signals.end()) << sig;
    }
    const auto fixWith = [&](int sig, bool ignored) {
        write("stage_1.txt", old);
        const pid_t child = fork();
        if (child == 0) {
            // No core file, wherever the system would send it.
            prctl(PR_SET_DUMPABLE, 0);
            signal(sig, ignored ? SIG_IGN : SIG_DFL);
            check::source src;
            check::look("stage_1.txt", src);
            const check::rewrite got =
                check::rewriteHeader("stage_1.txt", src, 5, 6, [sig] { raise(sig); });
            _exit(got.done ? 0 : 1);
        }
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        return status;
    };
    for (const int sig : signals) {
        SCOPED_TRACE(strsignal(sig));
        const int status = fixWith(sig, false);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(contents("stage_1.txt"), old);
        EXPECT_EQ(names(), std::vector<std::string>{"stage_1.txt"});
    }
    // Ignored, as under nohup: the header is set.
    const int status = fixWith(SIGHUP, true);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(contents("stage_1.txt"), "5 6\n" + room);
    EXPECT_EQ(names(), std::vector<std::string>{"stage_1.txt"});
}

// Files --fix-header leaves as they are, each told why, status 1.
TEST_F(fixHeader, NotRewrittenAndToldWhy) {
    // One row as it stands; 4096 rows of 63 are more than the game takes.
    std::string tooMany = "1 63\n#" + std::string(62, ' ') + "\n";
    for (int i = 1; i < 4096; ++i) {
        tooMany += std::string(63, '#') + "\n";
    }
    std::string notes;
    while (notes.size() < 300 * 1024) {
        notes += "A note on the maze.\n";
    }
    struct leftAlone {
        const char* what;
        std::string file;
        std::function<void()> also;
        std::string said;
        std::vector<std::string> names;
    };
    const std::vector<leftAlone> cases = {
        {"counts the game would refuse",
         tooMany,
         [] {},
         "with 4096 rows and 63 columns the game would refuse it: " + tooManyCells(),
         {"stage_1.txt"}},
        // The rows the author means are not known to the end.
        {"lines on past the limit",
         "5 6\n" + room + notes,
         [] {},
         "its lines go on past the 266240 bytes a stage file's counts and rows may take",
         {"stage_1.txt"}},
        // Counting the rows before it would cut the maze the author sees.
        {"a Ctrl-Z in a row",
         "5 6\n######\n#    #\n#  \x1A #\n#    #\n######\n",
         [] {},
         "a Ctrl-Z in row 3 ends the file there for the game: take it out first",
         {"stage_1.txt"}},
        // A new file would part the names.
        {"a file with another name as well",
         "6 6\n" + room,
         [] { fs::create_hard_link("stage_1.txt", "stage_2.txt"); },
         "it has 2 hard links, and a new file would part them: the other names would keep the "
         "old header",
         {"stage_1.txt", "stage_2.txt"}},
    };
    for (const leftAlone& c : cases) {
        SCOPED_TRACE(c.what);
        write("stage_1.txt", c.file);
        c.also();
        const checked got = runChecker({"--fix-header", "stage_1.txt"});
        ASSERT_FALSE(got.out.empty());
        EXPECT_EQ(got.out[0], "stage_1.txt: header not rewritten: " + c.said);
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(contents("stage_1.txt"), c.file);
        EXPECT_EQ(names(), c.names);
        for (const std::string& name : c.names) {
            EXPECT_TRUE(fs::equivalent("stage_1.txt", name));
        }
        for (const std::string& name : c.names) {
            fs::remove(name);
        }
    }
}

// A Ctrl-Z in any row, the first to the last, under headers wrong in each
// way: rows past the header's, fewer rows or columns than it says, counts the
// game refuses. Set to the lines before it, the header would cut the maze the
// author sees in that row. In the room, the game refuses a first row cut
// short for want of a free cell; in a room open at the top, it plays one.
TEST_F(fixHeader, ACtrlZInAnyRowLeavesTheFile) {
    const std::string openTop = "#    #\n" + room.substr(room.find('\n') + 1);
    for (const auto& [header, lines] : {std::pair{"1 6\n", splitLines(room)},
                                        {"9 6\n", splitLines(room)},
                                        {"5 9\n", splitLines(room)},
                                        {"0 6\n", splitLines(room)},
                                        {"1 6\n", splitLines(openTop)},
                                        {"9 6\n", splitLines(openTop)}}) {
        for (std::size_t row = 0; row < lines.size(); ++row) {
            std::string file = header;
            for (std::size_t y = 0; y < lines.size(); ++y) {
                file +=
                    (y == row ? lines[y].substr(0, 3) + '\x1A' + lines[y].substr(3) : lines[y]) +
                    '\n';
            }
            SCOPED_TRACE(file);
            write("stage_1.txt", file);
            const checked got = runChecker({"--fix-header", "stage_1.txt"});
            const std::string said = "stage_1.txt: header not rewritten: a Ctrl-Z in row " +
                                     std::to_string(row + 1) +
                                     " ends the file there for the game: take it out first";
            EXPECT_NE(std::find(got.out.begin(), got.out.end(), said), got.out.end());
            EXPECT_EQ(got.status, 1);
            EXPECT_EQ(contents("stage_1.txt"), file);
            EXPECT_EQ(names(), std::vector<std::string>{"stage_1.txt"});
        }
    }
}

// Too few descriptors left to the checker is its own shortage, told as such
// wherever it runs short, and the file stays as it was.
TEST_F(fixHeader, ItsOwnShortageIsToldAsSuch) {
    const std::string old = "6 6\n" + room;
    const std::string own = ": Too many open files (a shortage of quorvex-check's own, not a "
                            "fault of the file)";
    // Beyond those open now, this many more descriptors.
    const std::vector<std::pair<int, std::string>> limits = {
        {0, "stage_1.txt: cannot be checked" + own},
        {1, "stage_1.txt: header not rewritten: cannot make a new file beside it" + own},
        {2, "stage_1.txt: header not rewritten: cannot read the new file back" + own},
    };
    // Once first without the limit: a sanitizer that checks a type the first
    // time it meets it needs a descriptor to do so.
    write("stage_1.txt", old);
    runChecker({"stage_1.txt"});
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    for (const auto& [more, said] : limits) {
        SCOPED_TRACE(more);
        write("stage_1.txt", old);
        const rlimit few{static_cast<rlim_t>(lowestFree + more), before.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
        const checked got = runChecker({"--fix-header", "stage_1.txt"});
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
        EXPECT_EQ(got.status, 1);
        ASSERT_FALSE(got.out.empty());
        EXPECT_EQ(got.out[0], said);
        EXPECT_EQ(contents("stage_1.txt"), old);
        EXPECT_EQ(names(), std::vector<std::string>{"stage_1.txt"});
    }
}

// The flags of an open that a filter looks at: the C library adds others
// of its own on some systems.
constexpr unsigned OPEN_FLAGS =
    O_ACCMODE | O_CREAT | O_EXCL | O_NONBLOCK | O_NOCTTY | O_DIRECTORY | O_CLOEXEC;

// In the checker's process, before exec: the kernel refuses each open with
// these flags, as if the system's table of open files were full.
void fullFileTableFor(unsigned flags) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, OPEN_FLAGS),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, flags, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENFILE),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    filterCalls(filter);
}

// The system's table of open files full is a shortage of the checker's own,
// as its own limit is, wherever it meets it: opening the stage, making the
// new file, flushing the folder once the new file is in place.
TEST_F(fixHeader, AFullFileTableIsItsOwnShortage) {
    const std::string old = "6 6\n" + room;
    const std::string own = ": Too many open files in system (a shortage of quorvex-check's "
                            "own, not a fault of the file)\n";
    struct open {
        const char* what;
        unsigned flags;
        std::string said;
        std::string after;
    };
    const std::vector<open> opens = {
        {"the stage", O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
         "stage_1.txt: cannot be checked" + own, old},
        {"the new file", O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
         "stage_1.txt: header not rewritten: cannot make a new file beside it" + own +
             "stage_1.txt:1:1: warning: the header says 6 rows, but 5 follow\n",
         old},
        {"the folder", O_RDONLY | O_DIRECTORY | O_CLOEXEC,
         "stage_1.txt: header set to 5 rows and 6 columns, but the folder could not be flushed "
         "to the disk" +
             own,
         "5 6\n" + room},
    };
    for (const open& o : opens) {
        SCOPED_TRACE(o.what);
        write("stage_1.txt", old);
        const unsigned flags = o.flags;
        const ran got =
            runProgram({"--fix-header", "stage_1.txt"}, [flags] { fullFileTableFor(flags); });
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(got.out, o.said);
        EXPECT_EQ(contents("stage_1.txt"), o.after);
        EXPECT_EQ(names(), std::vector<std::string>{"stage_1.txt"});
    }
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

    // Killed in the middle of the new file, before the rename: the new file
    // goes with it.
    const ran killed = runProgram({"--fix-header", "stage_1.txt"}, small);
    EXPECT_EQ(killed.signal, SIGXFSZ);
    EXPECT_EQ(contents("stage_1.txt"), old);
    EXPECT_EQ(names(), std::vector<std::string>{"stage_1.txt"});
}

} // namespace
