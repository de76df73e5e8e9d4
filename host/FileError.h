// A mistake in a file the host reads: a diagram, a block description, a TOML file, a file that a
// path names.
#pragma once

#include <filesystem>
#include <string>

#include "host/HostError.h"

namespace host {

// "FILE:LINE: what", or "FILE: what" when the mistake is the file as a whole (it cannot be read,
// it is a folder) and no line applies.
class FileError : public HostError {
public:
    FileError(const std::filesystem::path& file, int line, const std::string& what);
};

}  // namespace host
