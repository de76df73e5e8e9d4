// The one way the host reads TOML (diagrams and block descriptions). The parser is only given text
// that has passed a scan of its own: bounded in size, key length and nesting (the parser recurses
// on both), valid UTF-8, no control characters, and ASCII wherever the parser classifies
// characters itself, since its tables reach undefined behaviour for some code points there. Its
// internal checks are kept in every build and reported as a refusal instead of aborting.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace host {
// Counts a failed internal check of the parser; see ParseToml.
void TomlCheckFailed() noexcept;
}  // namespace host

// Every file that includes the parser must see the same settings: include it only through here.
#pragma push_macro("NDEBUG")
#undef NDEBUG
#define TOML_ASSERT(expr) ((expr) ? static_cast<void>(0) : ::host::TomlCheckFailed())
#include <toml++/toml.h>
#pragma pop_macro("NDEBUG")

namespace host {

struct TomlLimits {
    static constexpr std::size_t MaxBytes = std::size_t{16} << 20;
    static constexpr int MaxKeyParts = 16;  // a.b.c has 3
    static constexpr int MaxNesting = 16;   // arrays and inline tables inside each other
};

// Throws FileError naming `shown` and the line when the text may not go to the parser.
void CheckTomlText(std::string_view text, const std::filesystem::path& shown);

// Checks and parses; every problem is a FileError naming `shown` and the line.
toml::table ParseToml(std::string_view text, const std::filesystem::path& shown);

// Reads a TOML file of at most TomlLimits::MaxBytes and parses it as above.
toml::table ReadTomlFile(const std::filesystem::path& file, const std::filesystem::path& shown);

inline int LineOf(const toml::node& node) {
    return static_cast<int>(node.source().begin.line);
}

}  // namespace host
