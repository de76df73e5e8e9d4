/*
 * Turns names in the host's notation into paths, using one set of macro folders shared by the
 * whole process. SetPathRoots replaces that set as a whole, and HostFileName looks macros up in
 * it. ExpandFilePath builds on HostFileName and puts a folder in front of a relative result.
 * TransformFileName stands apart: it edits text only and consults neither the roots nor the file
 * system.
 */
#include "host/PathRoots.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace host {

namespace {

PathRoots& Roots() {
    static PathRoots roots;
    return roots;
}

bool Acceptable(const std::string& root) {
    return root.empty() || root.front() == '/';
}

// A lone "/" is kept, since an empty root would count as not configured.
std::string WithoutTrailingSlash(std::string root) {
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

// The configured folder of a macro name, or null for a name that is no macro.
const std::string* RootOf(std::string_view macro) {
    const PathRoots& roots = Roots();
    if (macro == "DLL") return &roots.dll;
    if (macro == "SAMPLES") return &roots.samples;
    if (macro == "KIVINCLUDE") return &roots.kivInclude;
    if (macro == "KIV") return &roots.kiv;
    return nullptr;
}

bool IsMacroChar(char c) {
    // The casts matter because a negative char passed to these functions is undefined behaviour.
    return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_';
}

}  // namespace

bool SetPathRoots(const PathRoots& roots) {
    if (!Acceptable(roots.dll) || !Acceptable(roots.samples) || !Acceptable(roots.kivInclude) || !Acceptable(roots.kiv))
        return false;
    Roots() = PathRoots{WithoutTrailingSlash(roots.dll), WithoutTrailingSlash(roots.samples),
                        WithoutTrailingSlash(roots.kivInclude), WithoutTrailingSlash(roots.kiv)};
    return true;
}

// The reference is to the live set, so its holder sees what a later SetPathRoots stores.
const PathRoots& GetPathRoots() {
    return Roots();
}

std::optional<std::string> HostFileName(std::string_view name) {
    if (name.empty()) return std::nullopt;
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.front() != '$') return path;
    const std::size_t end = path.find('$', 1);
    // Without the form of a macro, a leading '$' is an ordinary character: "$x", "$$a" and
    // "$dll$/a" stay relative names.
    if (end == std::string::npos || end == 1 ||
        !std::all_of(path.begin() + 1, path.begin() + static_cast<std::ptrdiff_t>(end), IsMacroChar))
        return path;
    const std::string* root = RootOf(std::string_view(path).substr(1, end - 1));
    // "$KIV$x" is no path in the macro's folder: refused rather than guessed.
    if (root == nullptr || root->empty()) return std::nullopt;
    if (end + 1 < path.size() && path[end + 1] != '/') return std::nullopt;
    // The rest brings its own slash, so "$KIV$/a" with root "/opt" gives "/opt/a"; for root "/"
    // that slash is skipped, giving "/a" and not "//a".
    return *root + (end + 1 < path.size() && *root == "/" ? path.substr(end + 2) : path.substr(end + 1));
}

std::optional<std::string> ExpandFilePath(std::string_view name, const char* base) {
    std::optional<std::string> path = HostFileName(name);
    if (!path || path->front() == '/') return path;
    std::string folder;
    if (base != nullptr && *base != '\0') {
        // The null base ends the recursion after one level: with base "models" and working folder
        // "/work", "a.txt" becomes "/work/models/a.txt".
        std::optional<std::string> expanded = ExpandFilePath(base, nullptr);
        if (!expanded) return std::nullopt;
        folder = std::move(*expanded);
    } else {
        char buffer[4096];
        if (::getcwd(buffer, sizeof buffer) == nullptr) return std::nullopt;
        folder = buffer;
    }
    if (folder.back() != '/') folder += '/';
    return folder + *path;
}

std::optional<std::string> TransformFileName(std::string_view path, int kind, std::string_view suffix) {
    if (kind != 4) return std::nullopt;
    const std::size_t separator = path.find_last_of("/\\");
    const std::size_t start = separator == std::string_view::npos ? 0 : separator + 1;
    if (start >= path.size()) return std::nullopt;
    const std::size_t dot = path.rfind('.');
    // A dot at or before start belongs to a folder or a leading-dot name, so "dir.x/name" with
    // suffix ".txt" becomes "dir.x/name.txt".
    const std::size_t stem = dot != std::string_view::npos && dot > start ? dot : path.size();
    std::string result(path.substr(0, stem));
    result += suffix;
    if (result == path) return std::nullopt;
    return result;
}

}  // namespace host
