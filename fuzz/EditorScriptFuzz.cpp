// Feeds any text to the tool's reader of a script of editor answers: it must answer a script or a
// reason, never crash.
#include <cstdint>
#include <string>
#include <string_view>

#include "tool/EditorScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const auto script = z91tool::ParseEditorScript(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (!script && error.empty()) abort();  // a refusal always says why
    return 0;
}
