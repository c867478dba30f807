/*
 * Moves the whole process into a folder of its own, so several of these must end in reverse order
 * of their making.
 */
#include "support/scratch_folder.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace support {

namespace fs = std::filesystem;

scratchFolder::scratchFolder(std::string_view purpose) : previous(fs::current_path()) {
    std::string pattern =
        (fs::temp_directory_path() / ("quorvex_" + std::string(purpose) + "_XXXXXX")).string();
    // mkdtemp overwrites the X's in place, leaving the real name in `pattern`.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    dir = pattern;
    fs::current_path(dir);
}

scratchFolder::~scratchFolder() {
    std::error_code ignored;
    fs::current_path(previous, ignored);
    fs::remove_all(dir, ignored);
}

} // namespace support
