// Feeds a diagram, its input series and the block description of its plug-in "fz" to the diagram
// reader, as files in a private folder. The input holds the three texts in that order, split by
// lines "---8<---". A refusal is a HostError; anything else (a crash, another exception, a
// sanitizer report) is a fault.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "host/Diagram.h"

namespace {

namespace fs = std::filesystem;

fs::path folder;

void RemoveFolder() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

void WriteFile(const fs::path& file, std::string_view text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (fs::temp_directory_path() / "kivfuzz.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) abort();
    folder = pattern;
    fs::create_directory(folder / "plugins");
    WriteFile(folder / "plugins" / "fz.so", "");  // only looked for: reading never loads it
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    static constexpr std::string_view Separator = "\n---8<---\n";
    std::string_view parts[3];
    for (int i = 0; i < 3; ++i) {
        const std::size_t end = i < 2 ? input.find(Separator) : std::string_view::npos;
        parts[i] = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + Separator.size());
    }
    WriteFile(folder / "d.toml", parts[0]);
    WriteFile(folder / "in.csv", parts[1]);
    WriteFile(folder / "plugins" / "fz.block.toml", parts[2]);
    try {
        host::ReadDiagram(folder / "d.toml", folder / "plugins");
    } catch (const host::HostError&) {
    }
    return 0;
}
