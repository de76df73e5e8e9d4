// Feeds any text as the language file of the current language: the host's parser, then the
// family's language helper loading every section it finds as messages and as a window's captions
// (at most a few of each), and a message with a replacement.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "host/LanguageModule.h"
#include "support/presentation/Z91Language.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::filesystem::path& folder = fuzzsupport::Folder();
    std::filesystem::create_directories(folder / "L" / "Dll");
    if (!host::SetLanguage("L", folder)) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::HostRound round;
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    fuzzsupport::WriteFile(fuzzsupport::Folder() / "L" / "Dll" / "Z91.bin", content);
    // The host reads a language file once while its language holds: set anew, it reads this one.
    if (!host::SetLanguage("L", fuzzsupport::Folder())) abort();
    const auto texts = host::ParseLanguageFile(content);
    fuzzsupport::AlsoWithAFailedAllocation(data, size, [](bool) {
        Z91_MessageBoxByKey("fallback %NAME", "caption", 0, "OlvexErrorLoadingTemplate", nullptr, "%NAME", "x",
                            nullptr);
    });
    if (!texts) return 0;
    int sections = 0;
    for (const auto& [section, keys] : *texts) {
        if (++sections > 4) break;
        Z91_HelperLanguage language;
        int count = 0;
        for (const auto& [key, entry] : keys) {
            if (++count > 4) break;
            language.LoadMessage(key.c_str(), section.c_str(), 1);
            language.MessageText("fallback");
        }
        language.LoadGroup(section.c_str());
        count = 0;
        for (const auto& [key, entry] : keys) {
            if (++count > 4) break;
            language.CaptionText(key.c_str(), "fallback");
            language.CaptionList(key.c_str(), "first\nsecond");
        }
    }
    return 0;
}
