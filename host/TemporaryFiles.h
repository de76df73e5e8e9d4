// The names plug-ins registered as temporary files. The stand-in only keeps the list, for tests
// to read; it deletes no file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

bool IsRememberedTemporaryFile(int32_t set, const std::string& name);
std::size_t RememberedTemporaryFileCount();
void ForgetTemporaryFiles();

}  // namespace host
