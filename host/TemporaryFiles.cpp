// The list of temporary files plug-ins register, and the deletion of a run's files when it ends.
#include "host/TemporaryFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <utility>

#include "abi/HostServices.h"
#include "host/CallLog.h"

using host::RecordCall;

namespace host {

namespace {

// Each name with the mark of its latest request to remember it.
std::map<std::pair<int32_t, std::string>, std::uint64_t>& Remembered() {
    static std::map<std::pair<int32_t, std::string>, std::uint64_t> names;
    return names;
}

std::uint64_t& LatestMark() {
    static std::uint64_t mark = 0;
    return mark;
}

}  // namespace

bool IsRememberedTemporaryFile(int32_t set, const std::string& name) {
    return Remembered().count({set, name}) != 0;
}

std::size_t RememberedTemporaryFileCount() {
    return Remembered().size();
}

void ForgetTemporaryFiles() {
    Remembered().clear();
}

std::uint64_t TemporaryFilesMark() {
    return LatestMark();
}

void DeleteTemporaryFilesSince(std::uint64_t mark) {
    auto& names = Remembered();
    for (auto entry = names.begin(); entry != names.end();) {
        if (entry->second <= mark) {
            ++entry;
            continue;
        }
        // A name may have come to stand for anything meanwhile: only a regular file goes, never
        // what a symbolic link leads to, a folder or a device.
        struct stat info {};
        const std::string& name = entry->first.second;
        if (::lstat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(name.c_str());
        entry = names.erase(entry);
    }
}

}  // namespace host

extern "C" int32_t kivTMPRememberFileName(int32_t set, const char* name) {
    RecordCall("kivTMPRememberFileName", set, name);
    if (name == nullptr || *name == '\0') return 0;
    host::Remembered()[{set, name}] = ++host::LatestMark();
    return 1;
}

extern "C" int32_t kivTMPForgetFileName(int32_t set, const char* name) {
    RecordCall("kivTMPForgetFileName", set, name);
    if (name == nullptr) return 0;
    return host::Remembered().erase({set, name}) != 0 ? 1 : 0;
}
