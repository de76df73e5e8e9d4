// The list of temporary files plug-ins register, and the deletion of a run's files when it ends.
#include "host/ServicesTemporaryFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "abi/HostServices.h"
#include "host/CallLog.h"

using host::RecordCall;

namespace host {

namespace {

// What lay at a name when it was registered: a name says nothing about which file it meant, and
// by the end of a run another file (an output put in place, a file renamed there) may lie at it.
struct Registration {
    std::uint64_t mark = 0;
    bool absent = false;                  // nothing lay there: the file is yet to be made
    std::optional<FileIdentity> regular;  // the regular file that lay there
};

// Each name with its latest request to remember it.
std::map<std::pair<int32_t, std::string>, Registration>& Remembered() {
    static std::map<std::pair<int32_t, std::string>, Registration> names;
    return names;
}

std::uint64_t& LatestMark() {
    static std::uint64_t mark = 0;
    return mark;
}

// Whether the file at `name` is still the one registered: the same file, or, for a name that was
// free, whatever regular file came since. Something else there when it was registered (a folder,
// a symbolic link) meant no file the plug-in made.
bool StillRegistered(const Registration& registration, const FileIdentity& now) {
    if (registration.regular) return *registration.regular == now;
    return registration.absent;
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

void DeleteTemporaryFilesSince(std::uint64_t mark, const KeepTemporaryFile& keep) {
    auto& names = Remembered();
    for (auto entry = names.begin(); entry != names.end();) {
        if (entry->second.mark <= mark) {
            ++entry;
            continue;
        }
        // A name may have come to stand for anything meanwhile: only a regular file goes, never
        // what a symbolic link leads to, a folder or a device.
        struct stat info {};
        const std::string& name = entry->first.second;
        if (::lstat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            const FileIdentity now{info.st_dev, info.st_ino};
            if (StillRegistered(entry->second, now) && !(keep && keep(name, now))) ::unlink(name.c_str());
        }
        entry = names.erase(entry);
    }
}

}  // namespace host

extern "C" int32_t kivTMPRememberFileName(int32_t set, const char* name) {
    RecordCall("kivTMPRememberFileName", set, name);
    if (name == nullptr || *name == '\0') return 0;
    host::Registration registration;
    registration.mark = ++host::LatestMark();
    struct stat info {};
    if (::lstat(name, &info) == 0) {
        if (S_ISREG(info.st_mode)) registration.regular = host::FileIdentity{info.st_dev, info.st_ino};
    } else {
        registration.absent = errno == ENOENT;
    }
    host::Remembered()[{set, name}] = registration;
    return 1;
}

extern "C" int32_t kivTMPForgetFileName(int32_t set, const char* name) {
    RecordCall("kivTMPForgetFileName", set, name);
    if (name == nullptr) return 0;
    return host::Remembered().erase({set, name}) != 0 ? 1 : 0;
}
