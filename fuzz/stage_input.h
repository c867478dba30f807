// Stage files for the fuzz targets: the file an input stands for.
#pragma once

#include "stage/stage_file.h"

#include <string>
#include <string_view>

// Most inputs are the file itself; one that begins with "%pad" and two bytes n
// is the rest of it, then that rest over and over up to FILE_LIMIT - 128 + n
// bytes (n up to 511): files about the size limit, without inputs that large.
inline std::string stageFileFrom(std::string_view input) {
    if (input.substr(0, 4) != "%pad" || input.size() < 6) {
        return std::string(input);
    }
    const std::string_view body = input.substr(6);
    const std::size_t size = stage::FILE_LIMIT - 128 + static_cast<unsigned char>(input[4]) +
                             static_cast<unsigned char>(input[5]) % 2 * 256;
    std::string file;
    while (!body.empty() && file.size() < size) {
        file += body.substr(0, size - file.size());
    }
    return file;
}
