/*
 * Builds a stage's name and text as plain strings and leaves the disk to writeFile.
 */
#include "support/stage_writer.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace support {

std::string stageName(int n) {
    return std::string("stage_") + static_cast<char>('0' + n) + ".txt";
}

std::string stageText(const std::vector<std::string>& rows) {
    // Two rows of five characters start with "2 5"; no rows give "0 0", as front() needs a row.
    std::string text = std::to_string(rows.size()) + ' ' +
                       std::to_string(rows.empty() ? 0 : rows.front().size()) + '\n';
    for (const std::string& r : rows) {
        text += r;
        text += '\n';
    }
    return text;
}

void writeStage(int n, const std::vector<std::string>& rows) {
    writeFile(stageName(n), stageText(rows));
}

void writeFile(const std::filesystem::path& file, std::string_view bytes) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(file.c_str(), "wb"),
                                                              std::fclose);
    // fwrite may only fill the buffer, so the flush brings a full disk to light while it can still
    // be thrown; fclose's result is dropped.
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out.get()) != bytes.size() ||
        std::fflush(out.get()) != 0) {
        throw std::system_error(errno, std::generic_category(), "writing " + file.string());
    }
}

} // namespace support
