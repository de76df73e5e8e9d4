// Feeds any text to the host's TOML reading (the scan, then the parser): it must answer a table or
// a FileError, never crash, abort or reach undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/FileError.h"
#include "host/SafeToml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        host::ParseToml(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.toml");
    } catch (const host::FileError&) {
    }
    return 0;
}
