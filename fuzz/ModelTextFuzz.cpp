// Feeds two model texts (split by a line "---8<---") to what reads model texts: the plug-ins'
// split and compare, the tool's description and default values, and the model file's render and
// extract, which must give back every text they embed.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "support/files/ModelText.h"
#include "support/strings/Z91StringArray.h"
#include "tool/ModelDescription.h"
#include "tool/ModelFileFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::HostRound round;
    const auto parts = fuzzsupport::Split(std::string_view(reinterpret_cast<const char*>(data), size), 2);
    const std::string a(parts[0]);
    const std::string b(parts[1]);

    if (Z91_SameFunctionText(a.c_str(), a.c_str()) != 1) abort();
    Z91_SameFunctionText(a.c_str(), b.c_str());
    // What a plug-in does with host memory, also with one allocation failing.
    fuzzsupport::AlsoWithAFailedAllocation(data, size, [&](bool) {
        Z91_ModelStructureDiffers(a.c_str(), b.c_str());
        Z91_StringArray variablesA, othersA, variablesB, othersB;
        Z91_SplitModelText(a.c_str(), &variablesA, &othersA);
        Z91_SplitModelText(b.c_str(), &variablesB, &othersB);
        Z91_ModelArraysDiffer(&variablesA, &variablesB);
        std::vector<const char*> texts;
        for (int32_t i = 0; i < othersB.count; ++i) texts.push_back(othersB.TextAt(i));
        Z91_ModelArrayDiffersFromTexts(&othersA, texts.data(), static_cast<int32_t>(texts.size()));
    });

    z91tool::Describe(a);
    z91tool::WithDefaults(a, b);

    z91tool::Extract(a);
    // The second text embedded into a template made of the first around the placeholder.
    const std::string templateText = a + "\n" + std::string(z91tool::PlaceholderLine) + "\n";
    const auto rendered = z91tool::Render(templateText, {b, a});
    if (rendered) {
        const auto extracted = z91tool::Extract(*rendered);
        if (!extracted || extracted->size() != 2 || (*extracted)[0] != b || (*extracted)[1] != a) {
            std::fprintf(stderr, "fuzz: an embedded text did not come back\n");
            abort();
        }
    }
    return 0;
}
