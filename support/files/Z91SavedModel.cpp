#include "support/files/Z91SavedModel.h"

#include <cstring>

#include "abi/HostMeanings.h"
#include "framework/ServiceTable.h"
#include "support/files/Z91ModelFile.h"
#include "support/presentation/Z91Language.h"
#include "support/strings/Z91String.h"

const char* const HelpFileName = "Blocks\\Z91.ui";
const char* const SamplesFileName = "$SAMPLES$\\Z91\\Z91.ui";
int32_t HelpFileCache = 0;
int32_t SamplesFileCache = 0;

namespace {

constexpr const char* ModelCopyKeyword = "z91_model";

}  // namespace

void Z91_SaveModelCopy(KivHandle block, int32_t force) {
    if (force == 0 && KIV(kivGetSystemInt)(SYSTEM_INT_STATE) != SYSTEM_STATE_SAVING) return;
    Z91_String path;
    if (Z91_GetModelFilePath(block, &path) == 0) return;
    Z91_String text;
    if (Z91_ReadTextFile(path.Text(), &text) != 0) {
        KIV(kivWriteBlockDataText)(nullptr, 1);
        KIV(kivWriteWordStringText)(ModelCopyKeyword, text.Text());
        return;
    }
    // An empty or missing file has nothing to carry; one that is there but cannot be read leaves the
    // saved block without its model, and the save itself cannot tell.
    if (text.text == nullptr && Z91_FileExists(path.Text()) != 0)
        Z91_LocalizedMessageBox(Z91_Messages::ErrorLoadingModel, nullptr, MESSAGE_BOX_ERROR);
}

void AfterSave(const BlockRecord* record) {
    const int32_t kind = KIV(kivGetSystemInt)(SYSTEM_INT_STORE_KIND);
    if (kind == STORE_KIND_WITH_MODEL_COPY || kind == STORE_KIND_MODEL_COPY_NO_REBUILD)
        Z91_SaveModelCopy(record->block, 0);
}

int32_t Z91_LoadModelCopy(KivHandle block, const char* text) {
    if (KIV(kivGetSystemInt)(SYSTEM_INT_STATE) != SYSTEM_STATE_LOADING_BLOCK) return 1;
    const char* position = text;
    Z91_String stored;
    for (;;) {
        int32_t endChar = 0;
        const char* word = KIV(kivGetTextWord)(position, &position, &endChar, 1);
        if (endChar == 0) break;
        if (endChar == '\n') continue;
        if (word == nullptr || std::strcmp(word, ModelCopyKeyword) != 0) return 1;
        stored.Assign(KIV(kivGetTextWord)(position, &position, nullptr, 0));
    }
    if (*stored.Text() == '\0') return 1;
    Z91_String current;
    Z91_ReadModelText(block, &current);
    if (std::strcmp(stored.Text(), current.Text()) == 0) return 1;
    // No backup: the copy is the model the diagram was saved with, and a backup made now would
    // outlive every later change, so that a revert went back past it. A failed write leaves the file
    // whole, and rebuilding from it would give the old model under the new copy's name.
    if (Z91_WriteModelTextString(block, &stored, 0) == 0) return 0;
    if (KIV(kivGetSystemInt)(SYSTEM_INT_STORE_KIND) != STORE_KIND_MODEL_COPY_NO_REBUILD) Z91_RebuildModel(block, 1);
    return 1;
}

int32_t Z91_HelpFileExists(const char* relative, int32_t* cache) {
    if (cache != nullptr && *cache == 2) return 1;
    if (cache != nullptr && *cache == 1) return 0;
    int32_t exists = 0;
    if (relative != nullptr && *relative != '\0') {
        char* full = KIV(kivGetFullFilePath)(relative, KIV(kivGetSystemPath)(SYSTEM_PATH_HELP), 0);
        if (full != nullptr && *full != '\0') exists = Z91_FileExists(full) != 0 ? 1 : 0;
        KIV(kivFree)(full);
    }
    if (cache != nullptr) *cache = exists != 0 ? 2 : 1;
    return exists;
}

void SetHelpFileFlags(BlockRecord* record) {
    if (Z91_HelpFileExists(HelpFileName, &HelpFileCache) != 0) record->flags |= BLOCK_FLAG_HAS_HELP;
    if (Z91_HelpFileExists(SamplesFileName, &SamplesFileCache) != 0) record->flags |= BLOCK_FLAG_HAS_SAMPLES;
}

int32_t Z91_ShowHelpFile(const char* relative, int32_t* cache, const char* topic) {
    if (Z91_HelpFileExists(relative, cache) == 0) return 0;
    KIV(kivShowHelp)(relative, topic, 0);
    return 1;
}

void Z91_ShowBlock(KivHandle block, int32_t withMessage) {
    if (block != 0) {
        const KivHandle parent = KIV(kivGetParentBlock)(block, 0);
        const bool editing = KIV(kivSystemInEditMode)() != 0;
        if (parent != 0) {
            if (editing) KIV(kivSelectAll)(parent, 0, 0);
            KIV(kivOpenSystemWindow)(parent);
            KIV(kivScrollWindowToBlock)(block);
            if (editing) KIV(kivSelectBlock)(block, 1, 1);
        }
    }
    if (withMessage != 0)
        Z91_LocalizedMessageBox(Z91_Messages::PressOkOrEscToReturnIntoSetupWin, nullptr, MESSAGE_BOX_INFORMATION);
}
