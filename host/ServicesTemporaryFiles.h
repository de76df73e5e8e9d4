// The names plug-ins registered as temporary files. The host keeps the list and, when a run ends,
// does with the files registered during the run what a host closing a system does: deletes them,
// but only the files plug-ins made.
#pragma once

#include <sys/types.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace host {

// Which file a name leads to now: its device and inode. Enough to tell two files that exist at
// the same time apart, not a file from one that replaced it at a reused inode number: the
// deletion below tells those apart by itself.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

bool IsRememberedTemporaryFile(int32_t set, const std::string& name);
std::size_t RememberedTemporaryFileCount();
// Forgets every name, and what the plug-ins made; deletes nothing.
void ForgetTemporaryFiles();
// Where the list stands now, to tell the names registered afterwards.
std::uint64_t TemporaryFilesMark();

// Whether a file must outlive the run although plug-ins registered its name (`name` as they
// registered it, `file` what lies there now): a file the run reads, put in place, or found there.
using KeepTemporaryFile = std::function<bool(const std::string& name, const FileIdentity& file)>;

// Deletes each file that plug-ins asked the host to remember (or asked again) after `mark` and did
// not ask it to forget, when it is still the file they registered: the regular file that lay at
// the name at its latest registration, unchanged or as a plug-in last left it, or, for a name
// registered before its file existed, a file a plug-in made through the platform's file calls
// (platform/FileNotes.h), as it left it. Never a symbolic link, folder or device, a file that
// replaced the one registered (at the same inode number too), a file someone else made or changed,
// nor one that `keep` claims. Forgets those names either way; names registered up to `mark` stay,
// with their files.
void DeleteTemporaryFilesSince(std::uint64_t mark, const KeepTemporaryFile& keep = nullptr);

}  // namespace host
