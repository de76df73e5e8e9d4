// The folders that the path macros stand for, and the expansion of host file names into full
// paths. Nothing is configured at start: a name that uses an unconfigured macro cannot be
// expanded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

struct PathRoots {
    std::string dll;         // $DLL$: the plug-in folder
    std::string samples;     // $SAMPLES$
    std::string kivInclude;  // $KIVINCLUDE$: model templates
    std::string kiv;         // $KIV$: the host's own tree (interface languages)
};

// Every root must be empty (not configured) or an absolute folder; false, and nothing changed,
// otherwise.
bool SetPathRoots(const PathRoots& roots);
const PathRoots& GetPathRoots();

// A full path: a leading macro replaced by its folder (it must be followed by a separator or end
// the name), '\' turned into '/', and a relative name taken from base (expanded the same way) or,
// without a base, from the working folder. A full path comes back unchanged. Nothing for an empty
// name, an unknown or unconfigured macro, or a base that cannot be expanded.
std::optional<std::string> ExpandFilePath(std::string_view name, const char* base);

// kind 4: the path with its extension (the last '.' of the last component, not a leading one)
// replaced by suffix. Nothing for another kind, a name without a last component, or a result equal
// to the path.
std::optional<std::string> TransformFileName(std::string_view path, int kind, std::string_view suffix);

}  // namespace host
