#include "models/SimpleCalc/SimpleCalcModel.h"

#include <cstring>

#include "abi/HostMeanings.h"

namespace {

bool IsEmpty(const Z91_String& text) {
    return text.text == nullptr || text.text[0] == '\0';
}

}  // namespace

void SimpleCalcModel::CalcStep(void* /*extra*/) {
    if (Inputs_changed.Get() != 0) {
        Inputs_changed.Set(0);
        OfferChangedInputs();
    }
    CopyInputsToArgs();
    double value = HugeDouble;
    try {
        value = instance.mainFunction(ArgumentRecord);
    } catch (...) {
        value = HugeDouble;
    }
    Result.Set(value);
}

void SimpleCalcModel::Setup(int32_t* result) {
    const KivHandle block = record->block;
    const BlockModelData* modelData = KIV(kivcompGetBlockModelData)(block);
    const bool fedBySource = Z91_HasFuncSource(block, FuncIn.varIndex);
    if (modelData != nullptr && KIV(kivcompIsEditorOpen)(modelData->modelId) != 0) {
        Z91_LocalizedMessageBox(Z91_Messages::CloseEditorForSetup, Texts.caption, MESSAGE_BOX_WARNING);
        KIV(kivcompOpenBlockModelEditor)(block);
        return;
    }

    Z91_String modelText;
    if (Z91_ReadModelText(block, &modelText) == 0) {
        Z91_LocalizedMessageBox(Z91_Messages::ErrorLoadingModel, Texts.caption, MESSAGE_BOX_ERROR);
        modelText.Assign(nullptr);
    }
    Z91_String templateText;
    if (Z91_ReadTextFile(Texts.templatePath, &templateText) == 0) {
        Z91_MessageBoxByKey(Z91_Messages::ErrorLoadingTemplate.fallback, Texts.caption, MESSAGE_BOX_ERROR,
                            Z91_Messages::ErrorLoadingTemplate.key, nullptr, "%NAME", Texts.templatePath, nullptr);
        templateText.Assign(nullptr);
    }
    Z91_String blockInfo;
    Z91_AppendBlockInfo(&blockInfo, block, FuncIn.varIndex);

    // The tool edits copies: a cancelled setup must leave the saved settings as they were.
    int32_t appearanceType = TR_params;
    Z91_String appearanceText;
    appearanceText.Assign(TR_text.Read());
    Z91_String newModelText;
    bool firstPass = true;
    int32_t answer = 0;
    for (;;) {
        KivHandle goTo = 0;
        answer =
            Z91_ToolEditModel(firstPass ? templateText.Text() : nullptr, modelText.Text(), nullptr, 1, &newModelText,
                              nullptr, nullptr, nullptr, nullptr, fedBySource ? "0" : "", nullptr,
                              IsEmpty(blockInfo) ? nullptr : blockInfo.Text(), &goTo, &appearanceType, &appearanceText);
        if (answer >= 0 || goTo == 0) break;
        // The user asked to see another block; the editor resumes its session afterwards.
        Z91_ShowBlock(goTo, 1);
        firstPass = false;
    }
    if (answer <= 0) {
        *result = BLOCK_RESULT_NONE;
        return;
    }

    TR_params = appearanceType;
    TR_text.Assign(appearanceText.Text());
    UpdateTextRectFlag();
    // A tool that answered without a model text has nothing to write: the file keeps its model.
    if (!IsEmpty(newModelText) && std::strcmp(newModelText.Text(), modelText.Text()) != 0) {
        if (Z91_WriteModelTextString(block, &newModelText, 1) != 0)
            Z91_RebuildModel(block, 1);
        else
            Z91_LocalizedMessageBox(Z91_Messages::ModelWriteError, Texts.caption, MESSAGE_BOX_ERROR);
    }
    RaiseStart();
    *result = BLOCK_RESULT_DONE;
}
