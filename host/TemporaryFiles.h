// The names plug-ins registered as temporary files. The host keeps the list and, when a run ends,
// does with the files registered during the run what a host closing a system does: deletes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

bool IsRememberedTemporaryFile(int32_t set, const std::string& name);
std::size_t RememberedTemporaryFileCount();
// Forgets every name; deletes nothing.
void ForgetTemporaryFiles();
// Where the list stands now, to tell the names registered afterwards.
std::uint64_t TemporaryFilesMark();
// Deletes each file that plug-ins asked the host to remember (or asked again) after `mark` and did
// not ask it to forget, when it is a regular file (never a symbolic link, folder or device), and
// forgets those names. Names registered up to `mark` stay, with their files.
void DeleteTemporaryFilesSince(std::uint64_t mark);

}  // namespace host
