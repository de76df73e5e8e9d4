// Feeds any saved block text to the host's word reader and to the reader of the saved model copy
// that follows a calculator's setup text. Every word read must come back the same through the
// host's word writer; the model copy's reader must read to the end without a fault.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "abi/HostMeanings.h"
#include "fuzz/FuzzSupport.h"
#include "host/SavedText.h"
#include "host/ServicesSystem.h"
#include "support/files/Z91SavedModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::HostRound round;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* end = text.c_str() + std::strlen(text.c_str());
    for (const char* position = text.c_str();;) {
        const host::SavedWord read = host::ReadSavedWord(position);
        if (read.next < position || read.next > end) abort();
        if (read.endChar == 0 && read.word.empty()) break;
        std::string written;
        host::AppendSavedWord(written, read.word);
        const host::SavedWord again = host::ReadSavedWord(written.c_str());
        if (again.word != read.word || *again.next != '\0') {
            std::fprintf(stderr, "fuzz: a word did not come back through the writer\n");
            abort();
        }
        if (read.endChar == 0) break;
        position = read.next;
    }
    // No block: the copy read from the text always differs from the missing model file, and writing
    // it must fail cleanly.
    const host::SystemIntScope loading{{SYSTEM_INT_STATE, SYSTEM_STATE_LOADING_BLOCK},
                                       {SYSTEM_INT_STORE_KIND, STORE_KIND_WITH_MODEL_COPY}};
    fuzzsupport::AlsoWithAFailedAllocation(data, size, [&](bool) { Z91_LoadModelCopy(0, text.c_str()); });
    return 0;
}
