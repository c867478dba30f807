// Stage files as a test wants them: well formed from the rows of a maze, or
// any bytes at all for what the loader must refuse.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// The file name the game reads stage n from: "stage_" and the character
// '0' + n, so stage 10 is "stage_:.txt".
std::string stageName(int n);

// The stage's rows under a header of the row count and the width of the first row.
std::string stageText(const std::vector<std::string>& rows);

// Stage n in the current folder.
void writeStage(int n, const std::vector<std::string>& rows);

// Exactly these bytes, nothing added; throws when they cannot all be written.
void writeFile(const std::filesystem::path& file, std::string_view bytes);

} // namespace support
