// Feeds any saved block text to both calculators' setup-text reader, through the host's word
// reader, and checks what it read: written again and read back into a fresh block, every setting
// comes back as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/BlockVariables.h"
#include "fuzz/FuzzSupport.h"
#include "host/SavedText.h"
#include "support/files/SetupText.h"

namespace {

// Reads text into settings made by make(fill), writes them, reads that into settings made with
// other defaults and compares the two.
template <class Make>
void RoundTrip(const std::string& text, Make make, bool failing) {
    int32_t first[MaxSettings] = {};
    DynStringVariable firstText;
    const auto read = make(first, firstText, 7);
    const char* rest = ReadSetupText(read.data(), read.size(), text.c_str());
    if (rest < text.c_str() || rest > text.c_str() + text.size()) abort();
    if (failing) return;  // a text setting may have kept its old value

    host::BeginSavedText();
    WriteSetupText(read.data(), read.size());
    const std::string written = host::EndSavedText();

    int32_t second[MaxSettings] = {};
    DynStringVariable secondText;
    const auto again = make(second, secondText, 3);
    if (*ReadSetupText(again.data(), again.size(), written.c_str()) != '\0') abort();
    for (std::size_t i = 0; i < read.size(); ++i) {
        const bool same =
            read[i].kind == SetupSetting::Text
                ? std::strcmp(read[i].text->Read(), again[i].text->Read()) == 0
                : (read[i].kind == SetupSetting::Flag ? *read[i].integer != 0 : *read[i].integer) == *again[i].integer;
        if (!same) {
            std::fprintf(stderr, "fuzz: setting %s did not come back\n", read[i].name);
            abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::HostRound round;
    const std::string text(reinterpret_cast<const char*>(data), size);  // a saved text ends at its NUL
    fuzzsupport::AlsoWithAFailedAllocation(data, size, [&](bool failing) {
        RoundTrip(
            text,
            [](int32_t* v, DynStringVariable& trText, int32_t fill) {
                for (std::size_t i = 0; i < 5; ++i) v[i] = fill;
                return TableCalcSetupSettings(v[0], v[1], v[2], trText, v[3]);
            },
            failing);
        RoundTrip(
            text,
            [](int32_t* v, DynStringVariable& trText, int32_t fill) {
                v[0] = fill;
                return SimpleCalcSetupSettings(v[0], trText);
            },
            failing);
    });
    return 0;
}
