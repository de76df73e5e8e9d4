/*
 * Builds the location prefix of a file error, escaping the path and leaving out a line number that
 * is not positive.
 */
#include "host/FileError.h"

#include "host/ShownText.h"

namespace host {
namespace {

std::string Location(const std::filesystem::path& file, int line) {
    std::string text = EscapedText(file.string());
    if (line > 0) text += ":" + std::to_string(line);
    return text + ": ";
}

}  // namespace

FileError::FileError(const std::filesystem::path& file, int line, const std::string& what)
    : HostError(Location(file, line) + what) {}

}  // namespace host
