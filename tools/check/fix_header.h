// Rewriting a stage file's header to the rows that follow it.
#pragma once

#include "stage/stage_file.h"

#include <cstddef>
#include <string>

namespace check {

// Writes the file at path again with the counts `rows` and `cols` in place
// of its header's, every other byte as it was: into a new file in the same
// folder, which then replaces the old one whole. Empty when that was done,
// else why not; then the old file is as it was.
std::string rewriteHeader(const std::string& path, const stage::source& src, std::size_t rows,
                          std::size_t cols);

} // namespace check
