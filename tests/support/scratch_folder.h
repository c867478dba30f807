// A fresh folder under the system's temporary one, current while it lives:
// stage files written by name land there, and whatever a run leaves is gone
// with it. The folder that was current before is current again afterwards.
#pragma once

#include <filesystem>
#include <string_view>

namespace support {

class scratchFolder {
  public:
    // `purpose` goes into the folder's name, to tell whose a leftover one is.
    explicit scratchFolder(std::string_view purpose);
    ~scratchFolder();
    scratchFolder(const scratchFolder&) = delete;
    scratchFolder& operator=(const scratchFolder&) = delete;

    const std::filesystem::path& path() const { return dir; }

  private:
    std::filesystem::path previous;
    std::filesystem::path dir;
};

} // namespace support
