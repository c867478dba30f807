// Stage files for the fuzz targets: the file an input stands for.
#pragma once

#include "stage/stage_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Files about the size limit, in the targets built for them (fuzz/CMakeLists.txt).
#ifdef QUORVEX_FUZZ_AT_LIMIT
constexpr bool AT_LIMIT = true;
#else
constexpr bool AT_LIMIT = false;
#endif

// Most inputs are the file itself. Where AT_LIMIT is set, one that begins with
// "%pad" and two bytes n is the rest of it, then that rest over and over up to
// FILE_LIMIT - 128 + n bytes (n up to 511): files about the size limit,
// without inputs that large. Such a file takes milliseconds under the
// sanitizers, a hundred times an input of the other targets, which take
// "%pad" as any other bytes. Given to the reader as it goes, so that no such
// file is ever made whole.
class inputBytes : public stage::byteSource {
  public:
    explicit inputBytes(std::string_view input) : body(input), length(input.size()) {
        if (!AT_LIMIT || input.substr(0, 4) != "%pad" || input.size() < 7) {
            return;
        }
        body = input.substr(6);
        length = stage::FILE_LIMIT - 128 + static_cast<unsigned char>(input[4]) +
                 static_cast<unsigned char>(input[5]) % 2 * 256;
        // The body over and over for a block past any point of it, so that a
        // block is one copy.
        while (tile.size() < body.size() + BLOCK) {
            tile += body;
        }
        body = tile;
        period = input.size() - 6;
    }
    std::ptrdiff_t read(char* to, std::size_t most) override {
        std::size_t n = 0;
        while (n < most && at < length) {
            const std::size_t from = at % period;
            const std::size_t part = std::min(std::min(most - n, length - at), body.size() - from);
            std::memcpy(to + n, body.data() + from, part);
            n += part;
            at += part;
        }
        return static_cast<std::ptrdiff_t>(n);
    }
    // Bytes in the whole file.
    std::size_t size() const { return length; }

  private:
    static constexpr std::size_t BLOCK = 4096;
    std::string tile;
    std::string_view body;
    std::size_t period = SIZE_MAX;
    std::size_t length;
    std::size_t at = 0;
};

// The whole file an input stands for.
inline std::string stageFileFrom(std::string_view input) {
    inputBytes bytes(input);
    std::string file(bytes.size(), '\0');
    bytes.read(file.data(), file.size());
    return file;
}
