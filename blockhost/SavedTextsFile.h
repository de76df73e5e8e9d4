// The blocks' saved texts of a run, kept in a file so that a later run loads them:
//
//   blockhost saved texts 1
//   block NAME LENGTH
//   <LENGTH bytes of the block's text>
//   block NAME LENGTH
//   ...
//
// Each text is followed by a line feed. The texts are the bytes the blocks wrote (CP1251), with
// line ends of their own, so a length rather than a terminator marks where one ends.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace blockhost {

using SavedTexts = std::vector<std::pair<std::string, std::string>>;  // block name, text

std::string FormatSavedTexts(const SavedTexts& texts);
// Throws FileError naming the file (and the line of a bad entry) for a file that cannot be read
// or is not in this form; a block named twice is a mistake.
SavedTexts ReadSavedTextsFile(const std::filesystem::path& file);

}  // namespace blockhost
