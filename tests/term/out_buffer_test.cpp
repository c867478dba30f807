// The terminal's out-buffer never holds more than it has room for: text that
// does not fit has what is pending written out first, and a buffer that
// still has no room for it ends the program rather than write past its end.
#include "term/out_buffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using term::outBuffer;

TEST(outBuffer, TextThatDoesNotFitHasWhatIsPendingWrittenOutFirst) {
    // Pieces of the sizes the device adds, and one as large as the buffer itself.
    const std::size_t sizes[] = {1, 7, 4096, 3, outBuffer::CAPACITY, 1, outBuffer::CAPACITY / 3};
    std::string written;
    int flushes = 0;
    // On the heap, where a write past its end is caught under the sanitizers.
    std::unique_ptr<outBuffer> out;
    std::size_t next = 0;
    out = std::make_unique<outBuffer>([&] {
        ++flushes;
        EXPECT_GT(next, out->room()) << "written out while there was room";
        written += out->pending();
        out->discard();
    });
    std::string all;
    char fill = 'a';
    for (int round = 0; round < 3; ++round) {
        for (const std::size_t size : sizes) {
            const std::string piece(size, fill);
            fill = fill == 'z' ? 'a' : static_cast<char>(fill + 1);
            next = size;
            out->add(piece);
            all += piece;
            ASSERT_LE(out->pending().size(), outBuffer::CAPACITY);
        }
    }
    written += out->pending();
    EXPECT_EQ(written, all) << "bytes lost, doubled or out of order";
    EXPECT_GT(flushes, 3);
}

TEST(outBufferDeathTest, TextThatStillDoesNotFitEndsTheProgram) {
    const auto overfill = [](outBuffer& out) {
        out.add(std::string(outBuffer::CAPACITY - 1, 'x'));
        out.add("yz");
    };
    EXPECT_DEATH(
        {
            auto out = std::make_unique<outBuffer>();
            overfill(*out);
        },
        "");
    EXPECT_DEATH(
        {
            // An owner whose write-out leaves the bytes where they were.
            auto out = std::make_unique<outBuffer>([] {});
            overfill(*out);
        },
        "");
    EXPECT_DEATH(std::make_unique<outBuffer>()->add(std::string(outBuffer::CAPACITY + 1, 'x')), "");
}

} // namespace
