// Memory that runs out while a stage loads: whichever allocation of the load
// fails, the file is refused with a message and status 1, never an abort;
// and while the checker rewrites a header: the file is the old one or the new
// one, whole, and the shortage is told as the checker's own.
// This program's own operator new fails the one allocation it is told to.
#include "check/check.h"
#include "check/command_line.h"
#include "check/source.h"
#include "console/virtual_device.h"
#include "game/screen.h"
#include "stage/stage_file.h"
#include "support/scratch_folder.h"
#include "support/stage_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

namespace {

// Allocations to let through before one fails; negative: fail none.
long allowed = -1;
// Allocations seen while counting, and the bytes they asked for.
long seen = 0;
std::size_t bytesAsked = 0;

void* allocate(std::size_t size) {
    if (allowed == 0) {
        allowed = -1;
        throw std::bad_alloc();
    }
    if (allowed > 0) {
        --allowed;
    }
    ++seen;
    bytesAsked += size;
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
// Callers that ask without throwing do without, as stable_sort's buffer does:
// those are never failed or counted.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

namespace fs = std::filesystem;

const char* const memoryFault = "there is not enough memory to load it";

class loadWithoutMemory : public ::testing::Test {
  protected:
    void SetUp() override {
        support::writeFile("stage_1.txt",
                           "5 6\r\n######\r\n#    #\r\n#    #\r\n#    #\r\n######\r\n");
    }
    void TearDown() override { allowed = -1; }

    // The allocations one read of the file makes, telling where it found
    // what it read or not.
    static long allocationsOfARead(bool where) {
        check::source src;
        seen = 0;
        const stage::result file =
            where ? check::look("stage_1.txt", src) : stage::read("stage_1.txt");
        const long n = seen;
        EXPECT_EQ(file.what, stage::outcome::loaded);
        return n;
    }

    const support::scratchFolder scratch{"alloc"};
};

TEST_F(loadWithoutMemory, EachAllocationOfTheReaderCanFail) {
    for (const bool where : {false, true}) {
        const long n = allocationsOfARead(where);
        ASSERT_GT(n, 2);
        for (long i = 0; i < n; ++i) {
            check::source src;
            allowed = i;
            const stage::result file =
                where ? check::look("stage_1.txt", src) : stage::read("stage_1.txt");
            allowed = -1;
            EXPECT_EQ(file.what, stage::outcome::refused) << "allocation " << i;
            EXPECT_STREQ(file.fault, memoryFault) << "allocation " << i;
        }
    }
}

TEST_F(loadWithoutMemory, TheGameRefusesTheStage) {
    const long n = allocationsOfARead(false);
    for (long i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        console::virtualDevice dev;
        dev.install();
        int status = -1;
        // The playfield allocates nothing before the reader does.
        allowed = i;
        try {
            screenCls scrn;
        } catch (const console::exitCalled& e) {
            status = e.status;
        }
        allowed = -1;
        EXPECT_EQ(status, 1);
        EXPECT_EQ(dev.screen(),
                  std::vector<std::string>{std::string("stage_1.txt: ") + memoryFault});
        console::useDevice(nullptr);
    }
}

} // namespace

namespace {

// What follows the rows is never read, so it costs nothing, however long: a
// read of the maze alone and of the maze with a tail of notes ask for the
// same memory, byte for byte, for the game and for the checker.
TEST(stageTail, CostsNoMemory) {
    const support::scratchFolder scratch{"tail"};
    const std::string maze = "4 6\n######\n#    #\n#    #\n######\n";
    std::string notes;
    while (notes.size() < 300 * 1024) {
        notes += "Notes: the aliens come from the left; keep to the walls.\n";
    }
    struct cost {
        long allocations;
        std::size_t bytes;
    };
    const auto costOf = [](bool where) {
        check::source src;
        seen = 0;
        bytesAsked = 0;
        const stage::result file =
            where ? check::look("stage_1.txt", src) : stage::read("stage_1.txt");
        const cost c{seen, bytesAsked};
        EXPECT_EQ(file.what, stage::outcome::loaded);
        return c;
    };
    for (const bool where : {false, true}) {
        SCOPED_TRACE(where ? "telling where" : "as the game reads");
        support::writeFile("stage_1.txt", maze);
        const cost alone = costOf(where);
        for (const std::size_t copies : {1, 10}) {
            std::string tail;
            for (std::size_t i = 0; i < copies; ++i) {
                tail += notes;
            }
            support::writeFile("stage_1.txt", maze + tail);
            const cost withTail = costOf(where);
            EXPECT_EQ(withTail.allocations, alone.allocations) << copies;
            EXPECT_EQ(withTail.bytes, alone.bytes) << copies;
        }
    }
}

} // namespace

namespace {

// A header the game takes and one it refuses, each set to 5 rows and 6 columns.
class checkWithoutMemory : public ::testing::TestWithParam<const char*> {};

TEST_P(checkWithoutMemory, TheFileIsOldOrNewAndTheShortageIsTold) {
    const support::scratchFolder scratch{"checkalloc"};
    const std::string room = "######\n#    #\n#    #\n#    #\n######\n";
    const std::string old = GetParam() + room;
    const std::string fixed = "5 6\n" + room;
    struct outcome {
        int status;
        std::string said;
        // The allocations of the run.
        long made;
    };
    const auto fix = [] {
        std::ostringstream out;
        std::ostringstream err;
        outcome o{};
        const long before = seen;
        try {
            o.status = check::run({"--fix-header", "stage_1.txt"}, out, err, false, true);
            o.made = seen - before;
        } catch (const std::bad_alloc&) {
            // What escapes the run, main tells as the checker's own.
            allowed = -1;
            o.status = 1;
            err << "quorvex-check: there is not enough memory" << check::OWN_SHORTAGE;
        }
        o.said = out.str() + err.str();
        return o;
    };
    support::writeFile("stage_1.txt", old);
    const outcome all = fix();
    ASSERT_EQ(all.status, 0);
    const long n = all.made;
    ASSERT_GT(n, 10);
    for (long i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        support::writeFile("stage_1.txt", old);
        allowed = i;
        const outcome o = fix();
        allowed = -1;
        EXPECT_EQ(o.status, 1);
        const std::string now = [] {
            std::ifstream in("stage_1.txt", std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }();
        EXPECT_TRUE(now == old || now == fixed) << now;
        EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
        EXPECT_TRUE(o.said.find(check::OWN_SHORTAGE) != std::string::npos ||
                    o.said.find("cannot write the report") != std::string::npos)
            << o.said;
        if (now == fixed) {
            EXPECT_NE(o.said.find("header set to 5 rows and 6 columns"), std::string::npos)
                << o.said;
        }
        if (testing::Test::HasFailure()) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(headers, checkWithoutMemory, ::testing::Values("6 6\n", "2 0\n"));

} // namespace
