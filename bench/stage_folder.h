// A scratch folder holding the bundled stages, stage 1 replaced by stage
// `first` when that is another one.
#pragma once

#include "support/scratch_folder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

class stageFolder {
  public:
    stageFolder(const std::filesystem::path& from, int first);

    // The maze rows of stage 1, as the file has them.
    std::vector<std::string> firstMaze() const;
    const std::filesystem::path& path() const { return scratch.path(); }

  private:
    const support::scratchFolder scratch{"bench"};
};

} // namespace bench
