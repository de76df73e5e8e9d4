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

// How the host's file services read a name, before a relative one is taken from a folder: '\' is a
// separator as '/' is, and a leading macro ("$DLL$", followed by a separator or ending the name)
// stands for its folder, which is taken as configured. A relative name stays relative. Nothing for
// an empty name or an unknown or unconfigured macro. Whatever checks a name that the host will
// open reads it through this, so that it checks the file the host opens and no other spelling of
// it; a full path the host opens as given is one this leaves unchanged.
std::optional<std::string> HostFileName(std::string_view name);

// A full path: the name as HostFileName reads it, a relative one taken from base (expanded the same
// way) or, without a base, from the working folder. A full path without '\' comes back unchanged.
// Nothing for what HostFileName refuses or a base that cannot be expanded.
std::optional<std::string> ExpandFilePath(std::string_view name, const char* base);

// kind 4: the path with its extension (the last '.' of the last component, not a leading one)
// replaced by suffix. Nothing for another kind, a name without a last component, or a result equal
// to the path.
std::optional<std::string> TransformFileName(std::string_view path, int kind, std::string_view suffix);

}  // namespace host
