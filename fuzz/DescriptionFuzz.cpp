// Feeds any text to the reader of a plug-in's block description, as the file beside its library,
// and asks a description it accepts for what the host derives from it (signature, layout). A
// refusal is a HostError; anything else is a fault.
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "host/BlockDescription.h"
#include "host/HostError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path file = fuzzsupport::Folder() / "fz.block.toml";
    fuzzsupport::WriteFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        const host::BlockDescription description = host::ReadBlockDescription(file);
        const std::vector<int> offsets = description.Offsets();
        const int area = description.AreaSize();
        if (offsets.size() != description.variables.size() || description.Signature().size() < 2) abort();
        for (const int offset : offsets)
            if (offset < 0 || offset > area) abort();
        for (const auto& variable : description.variables)
            if (description.Find(variable.name).value_or(-1) < 0) abort();
    } catch (const host::HostError&) {
    }
    return 0;
}
