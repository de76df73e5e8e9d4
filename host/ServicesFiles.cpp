// File services: full paths from the configured macro folders, file-name transformation and the
// list of temporary files. Texts created here come from the ledger and belong to the caller.
#include <set>
#include <string>
#include <utility>

#include "abi/HostServices.h"
#include "host/CallLog.h"
#include "host/Ledger.h"
#include "host/PathRoots.h"
#include "host/TemporaryFiles.h"

using host::DuplicateText;
using host::RecordCall;

namespace host {

namespace {

std::set<std::pair<int32_t, std::string>>& Remembered() {
    static std::set<std::pair<int32_t, std::string>> names;
    return names;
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

}  // namespace host

extern "C" char* kivGetFullFilePath(const char* name, const char* base, int32_t flags) {
    RecordCall("kivGetFullFilePath", name, base, flags);
    if (name == nullptr) return nullptr;
    const std::optional<std::string> path = host::ExpandFilePath(name, base);
    return path ? DuplicateText(*path) : nullptr;
}

extern "C" char* kivTransformFileName(const char* path, int32_t kind, const char* suffix, int32_t flags) {
    RecordCall("kivTransformFileName", path, kind, suffix, flags);
    if (path == nullptr || suffix == nullptr) return nullptr;
    const std::optional<std::string> name = host::TransformFileName(path, kind, suffix);
    return name ? DuplicateText(*name) : nullptr;
}

extern "C" int32_t kivTMPRememberFileName(int32_t set, const char* name) {
    RecordCall("kivTMPRememberFileName", set, name);
    if (name == nullptr || *name == '\0') return 0;
    host::Remembered().emplace(set, name);
    return 1;
}

extern "C" int32_t kivTMPForgetFileName(int32_t set, const char* name) {
    RecordCall("kivTMPForgetFileName", set, name);
    if (name == nullptr) return 0;
    return host::Remembered().erase({set, name}) != 0 ? 1 : 0;
}
