/*
 * Does the checks and reads that come before a calculator's setup. Open in the header calls Begin
 * first, then its caller's hook, then RefusedForOpenEditor with the model data Begin fetched.
 * ReadTexts is a separate step that fills the two strings the setup works on.
 */
#include "models/shared/CalculatorSetup.h"

#include "abi/HostMeanings.h"
#include "abi/ModelRecords.h"
#include "framework/ServiceTable.h"
#include "support/exchange/Z91FuncTransfer.h"
#include "support/files/Z91ModelFile.h"
#include "support/presentation/Z91Language.h"

namespace calculatorsetup {

namespace detail {

Begun Begin(KivHandle block, int32_t funcIn) {
    const BlockModelData* modelData = KIV(kivcompGetBlockModelData)(block);
    return {modelData, Z91_HasFuncSource(block, funcIn)};
}

bool RefusedForOpenEditor(KivHandle block, const BlockModelData* modelData, const char* caption) {
    // Without model data there is no model id to look up, so the setup is not refused; the null
    // test has to come before modelId is read.
    if (modelData == nullptr || KIV(kivcompIsEditorOpen)(modelData->modelId) == 0) return false;
    Z91_LocalizedMessageBox(Z91_Messages::CloseEditorForSetup, caption, MESSAGE_BOX_WARNING);
    KIV(kivcompOpenBlockModelEditor)(block);
    return true;
}

}  // namespace detail

void ReadTexts(KivHandle block, const char* caption, const char* templatePath, Z91_String* modelText,
               Z91_String* templateText) {
    // A failed read does not return early: the template is still tried, so one call can report
    // both errors.
    if (Z91_ReadModelText(block, modelText) == 0) {
        Z91_LocalizedMessageBox(Z91_Messages::ErrorLoadingModel, caption, MESSAGE_BOX_ERROR);
        modelText->Assign(nullptr);
    }
    if (Z91_ReadTextFile(templatePath, templateText) == 0) {
        Z91_MessageBoxByKey(Z91_Messages::ErrorLoadingTemplate.fallback, caption, MESSAGE_BOX_ERROR,
                            Z91_Messages::ErrorLoadingTemplate.key, nullptr, "%NAME", templatePath, nullptr);
        templateText->Assign(nullptr);
    }
}

}  // namespace calculatorsetup
