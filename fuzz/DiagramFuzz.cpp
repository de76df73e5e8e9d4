// Feeds a diagram, its input series and the block description of its plug-in "fz" to the diagram
// reader, as files in a private folder. The input holds the three texts in that order, split by
// lines "---8<---". A refusal is a HostError; anything else (a crash, another exception, a
// sanitizer report) is a fault.
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::MakePluginFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto parts = fuzzsupport::Split(std::string_view(reinterpret_cast<const char*>(data), size), 3);
    const std::filesystem::path& folder = fuzzsupport::Folder();
    fuzzsupport::WriteFile(folder / "d.toml", parts[0]);
    fuzzsupport::WriteFile(folder / "in.csv", parts[1]);
    fuzzsupport::WriteFile(folder / "plugins" / "fz.block.toml", parts[2]);
    fuzzsupport::ReadFolderDiagram();
    return 0;
}
