#include "host/LanguageModule.h"

#include <cctype>
#include <memory>

#include "host/HostError.h"
#include "host/PathGuard.h"
#include "support/strings/TextEscapes.h"

namespace host {

namespace {

// Far above any language file; a larger one is refused rather than read.
constexpr std::size_t LanguageFileLimit = std::size_t{4} << 20;
constexpr std::string_view LanguagePrefix = "$KIV$/Interface/Language/";
// Module handles keep clear of block handles, so that one is never taken for the other.
constexpr int32_t FirstModuleHandle = 0x4C000001;

struct LanguageState {
    std::string name;
    std::filesystem::path folder;
    std::map<int32_t, std::unique_ptr<LanguageModule>> modules;
    int32_t nextHandle = FirstModuleHandle;
    // Each language file read while the language holds, by its real path: plug-ins ask for one
    // text at a time, and reading and parsing a large file for every text would cost seconds.
    // Nothing for a file that could not be read or parsed.
    std::map<std::filesystem::path, std::optional<LanguageTexts>> files;
};

LanguageState& State() {
    static LanguageState state;
    return state;
}

std::string_view Trim(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

// "Key.N" with N a decimal number gives (Key, N); any other key, dots and all, gives (Key, -1).
std::pair<std::string, int32_t> SplitKey(std::string_view key) {
    const std::size_t dot = key.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {std::string(key), -1};
    const std::string_view number = key.substr(dot + 1);
    if (number.empty() || number.size() > 6) return {std::string(key), -1};
    int32_t value = 0;
    for (char c : number) {
        if (c < '0' || c > '9') return {std::string(key), -1};
        value = value * 10 + (c - '0');
    }
    return {std::string(key.substr(0, dot)), value};
}

std::nullopt_t Fail(std::string* why, std::size_t line, const std::string& what) {
    if (why != nullptr) *why = "line " + std::to_string(line) + ": " + what;
    return std::nullopt;
}

}  // namespace

std::optional<LanguageTexts> ParseLanguageFile(std::string_view content, std::string* why) {
    LanguageTexts texts;
    std::map<std::string, LanguageEntry>* section = nullptr;
    std::size_t lineNumber = 0;
    while (!content.empty()) {
        ++lineNumber;
        const std::size_t end = content.find('\n');
        const std::string_view line = Trim(content.substr(0, end));
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.find('\0') != std::string_view::npos) return Fail(why, lineNumber, "a NUL byte");
        if (line.front() == '[') {
            const std::string_view name = line.size() > 2 ? Trim(line.substr(1, line.size() - 2)) : "";
            if (line.back() != ']' || name.empty()) return Fail(why, lineNumber, "a section header is [Name]");
            section = &texts[std::string(name)];
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return Fail(why, lineNumber, "expected Key = text");
        if (section == nullptr) return Fail(why, lineNumber, "an entry before any [Section]");
        const auto key = SplitKey(Trim(line.substr(0, equals)));
        if (key.first.empty()) return Fail(why, lineNumber, "an entry without a key");
        auto text = text_escapes::UnescapeText(Trim(line.substr(equals + 1)));
        if (!text) return Fail(why, lineNumber, "an unknown escape");
        if (!(*section)[key.first].emplace(key.second, std::move(*text)).second)
            return Fail(why, lineNumber, "a repeated entry");
    }
    return texts;
}

bool IsAcceptableLanguageName(std::string_view name) {
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F) return false;
    return true;
}

bool SetLanguage(const std::string& name, const std::filesystem::path& folder) {
    if (!name.empty() && (!IsAcceptableLanguageName(name) || !folder.is_absolute())) return false;
    State().name = name;
    State().folder = name.empty() ? std::filesystem::path() : folder;
    State().files.clear();
    return true;
}

const std::string& CurrentLanguage() {
    return State().name;
}

std::optional<std::filesystem::path> LanguageFilePath(std::string_view name) {
    if (State().folder.empty()) return std::nullopt;
    std::string path(name);
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.compare(0, LanguagePrefix.size(), LanguagePrefix) != 0) return std::nullopt;
    std::filesystem::path relative;
    std::string_view rest = std::string_view(path).substr(LanguagePrefix.size());
    bool first = true;
    while (true) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        // The first component is the language: the same rule as a configured name.
        if (first ? !IsAcceptableLanguageName(part) : (part.empty() || part == "." || part == ".."))
            return std::nullopt;
        relative /= std::string(part);
        first = false;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return State().folder / relative;
}

const std::map<std::string, LanguageEntry>* LoadLanguageSection(const char* file, const char* section) {
    if (file == nullptr || section == nullptr) return nullptr;
    const auto path = LanguageFilePath(file);
    if (!path) return nullptr;
    LanguageState& state = State();
    try {
        const std::filesystem::path resolved =
            ResolveInside(state.folder, path->lexically_relative(state.folder).string());
        auto cached = state.files.find(resolved);
        if (cached == state.files.end()) {
            std::optional<LanguageTexts> texts;
            try {
                texts = ParseLanguageFile(ReadFileText(resolved, resolved, LanguageFileLimit));
            } catch (const HostError&) {
                // Unreadable or too large: its fallbacks apply, and it is not read again.
            }
            cached = state.files.emplace(resolved, std::move(texts)).first;
        }
        if (!cached->second) return nullptr;
        const auto found = cached->second->find(section);
        return found != cached->second->end() ? &found->second : nullptr;
    } catch (...) {
        // A missing file (or no memory to read it) is no error of the plug-in's: its fallbacks apply.
        return nullptr;
    }
}

int32_t CreateLanguageModule() {
    LanguageState& state = State();
    const int32_t handle = state.nextHandle++;
    state.modules.emplace(handle, std::make_unique<LanguageModule>());
    return handle;
}

LanguageModule* FindLanguageModule(int32_t handle) {
    const auto found = State().modules.find(handle);
    return found != State().modules.end() ? found->second.get() : nullptr;
}

bool DeleteLanguageModule(int32_t handle) {
    return State().modules.erase(handle) != 0;
}

std::size_t LiveLanguageModules() {
    return State().modules.size();
}

void ForgetLanguages() {
    State().name.clear();
    State().folder.clear();
    State().modules.clear();
    State().files.clear();
}

}  // namespace host
