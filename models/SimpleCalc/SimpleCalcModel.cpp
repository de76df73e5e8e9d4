/*
 * Evaluates the instance's function once per step and runs the block's setup through the auxiliary
 * tool. A step offers changed inputs, copies the inputs into the argument record and publishes the
 * function's value. Setup works on copies and touches the saved settings and the model file only
 * after a positive answer, then requests a new calculation.
 */
#include "models/SimpleCalc/SimpleCalcModel.h"

#include <cstring>

#include "abi/HostMeanings.h"
#include "models/shared/CalculatorSetup.h"

namespace {

bool IsEmpty(const Z91_String& text) {
    return text.text == nullptr || text.text[0] == '\0';
}

}  // namespace

void SimpleCalcModel::CalcStep(void* /*extra*/) {
    if (Inputs_changed.Get() != 0) {
        // Cleared before the offer, so a change flagged while the offer runs survives until the
        // next step.
        Inputs_changed.Set(0);
        OfferChangedInputs();
    }
    CopyInputsToArgs();
    double value = HugeDouble;
    try {
        value = instance.mainFunction(ArgumentRecord);
    } catch (...) {
        // An exception from the function ends here: the step still publishes a result, HugeDouble,
        // instead of keeping the previous one.
        value = HugeDouble;
    }
    Result.Set(value);
}

void SimpleCalcModel::Setup(int32_t* result) {
    const KivHandle block = record->block;
    const calculatorsetup::Opening opening = calculatorsetup::Open(block, FuncIn.varIndex, Texts.caption);
    // A refused opening returns without touching *result.
    if (opening.refused) return;
    const bool fedBySource = opening.fedBySource;

    Z91_String modelText;
    Z91_String templateText;
    calculatorsetup::ReadTexts(block, Texts.caption, Texts.templatePath, &modelText, &templateText);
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
        // Only a negative answer with a block in goTo repeats the loop; a negative answer without
        // one ends it and counts as a cancel below.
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
        // The rebuild depends on a successful write. After a failed one the new appearance
        // settings still stand and a start is still raised.
        if (Z91_WriteModelTextString(block, &newModelText, 1) != 0)
            Z91_RebuildModel(block, 1);
        else
            Z91_LocalizedMessageBox(Z91_Messages::ModelWriteError, Texts.caption, MESSAGE_BOX_ERROR);
    }
    RaiseStart();
    *result = BLOCK_RESULT_DONE;
}
