// File services: full paths from the configured macro folders and file-name transformation.
// Texts created here come from the ledger and belong to the caller.
#include <optional>
#include <string>

#include "abi/HostServices.h"
#include "host/CallLog.h"
#include "host/Ledger.h"
#include "host/PathRoots.h"

using host::DuplicateText;
using host::RecordCall;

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
