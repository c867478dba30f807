/*
 * Fills a scratch folder with stages 1 to 9, can put another of them in stage 1's place, and reads
 * back the maze that results.
 */
#include "bench/stage_folder.h"

#include "support/stage_writer.h"

#include <fstream>

namespace bench {

namespace fs = std::filesystem;

stageFolder::stageFolder(const fs::path& from, int first) {
    for (int n = 1; n <= 9; ++n) {
        const std::string name = support::stageName(n);
        fs::copy_file(from / name, path() / name);
    }
    if (first != 1) {
        // The loop has already copied a stage 1, and copy_file throws on an existing target unless
        // told to overwrite.
        fs::copy_file(from / support::stageName(first), path() / support::stageName(1),
                      fs::copy_options::overwrite_existing);
    }
}

std::vector<std::string> stageFolder::firstMaze() const {
    std::ifstream in(path() / support::stageName(1));
    std::string line;
    // The first line is not a maze row, so it is read and dropped.
    std::getline(in, line);
    std::vector<std::string> rows;
    while (std::getline(in, line)) {
        rows.push_back(line);
    }
    return rows;
}

} // namespace bench
