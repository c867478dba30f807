// Rewriting a stage file's header to the rows that follow it.
#pragma once

#include "check/check.h"
#include "stage/stage_file.h"

#include <cstddef>
#include <functional>
#include <string>

namespace check {

// Writes the file at path again with the counts `rows` and `cols` in place
// of its header's, every other byte as it was: into a new file in the same
// folder, with the old one's owner, group and mode, which then replaces the
// old one whole. `src` is what the checker read: the file must still be that
// one, unchanged, when the new one takes its place. When not done, the old
// file is as it was, and on every way out that can be caught, a signal among
// them, the new one is gone. `meanwhile`, for tests, runs just before the last
// look at the old file.
rewrite rewriteHeader(const std::string& path, const source& src, std::size_t rows,
                      std::size_t cols, const std::function<void()>& meanwhile = {});

} // namespace check
