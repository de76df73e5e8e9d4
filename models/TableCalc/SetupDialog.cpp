/*
 * Builds the table calculator's setup window, runs it modally and carries a confirmed result back
 * into the block. The model texts are read first and placed in hidden fields, because the window's
 * handler receives only the form handle and an event. Editing the function replaces the text in
 * the window, not in the model file. After OK the window's text is compared with the one read at
 * the start, the file is written if they differ, and the settings are copied into the target. A
 * cancel drops everything held in the window, so the form must live until the confirmed values
 * have been read.
 */
#include "models/TableCalc/SetupDialog.h"

#include <cstring>
#include <optional>

#include "abi/HostMeanings.h"
#include "abi/HostServices.h"
#include "abi/ModelRecords.h"
#include "framework/ServiceTable.h"
#include "models/shared/CalculatorSetup.h"
#include "support/exchange/Z91FuncTransfer.h"
#include "support/files/Z91ModelFile.h"
#include "support/files/Z91SavedModel.h"
#include "support/presentation/Z91Appearance.h"
#include "support/presentation/Z91Language.h"
#include "support/strings/Z91String.h"
#include "support/tool/Z91Tool.h"

namespace {

constexpr const char* SetupCaption = TableCalcCaption;
constexpr const char* TemplatePath = TableCalcTemplatePath;
constexpr const char* CaptionGroup = "OlvexTableCalc";
constexpr const char* HelpFile = "Blocks\\Z91.ui";
constexpr const char* HelpTopic = TableCalcHelpTopic;
constexpr int32_t HelpButtonKind = 5;
constexpr int32_t FormKind = 1;

enum : int32_t { TabFunction = 1, TabCalc = 2, TabAppearance = 3 };

// Fields 1-3 and 1000-1003 are the user's; 2000-2006 are hidden and carry texts between the setup
// and the window's handler, and 2004 is a window value only.
enum : int32_t {
    FieldStartOnCommand = 1,
    FieldIterations = 2,
    FieldWaitCycles = 3,
    FieldFunctionName = 1000,
    FieldFunctionText = 1001,
    FieldFunctionVariables = 1002,
    FieldEditFunction = 1003,
    FieldTemplateText = 2000,
    FieldModelText = 2001,
    // Holds "0" when a source feeds the function and an empty text otherwise; EditFunction hands
    // it to the tool unchanged.
    FieldFuncConnected = 2002,
    FieldBlockInfo = 2003,
    // Carries a block's full name from EditFunction to the later EventShowBlock; no field is added
    // under this number.
    ValueSourceBlock = 2004,
    FieldArgumentParams = 2005,
    FieldBlockInputs = 2006,
};

enum : int32_t {
    KindNumber = 0,
    KindCheck = 3,
    KindLine = 9,
    KindText = 10,
    KindHidden = 13,
    KindButton = 16,
    // A number with a check of its own: FORM_PROPERTY_CHECK says whether it counts,
    // FORM_PROPERTY_VALUE holds the number.
    KindCheckedNumber = 776,
};

// The window's own events beside FORM_EVENT_VALUE_CHANGED: its buttons.
enum : int32_t { EventEditFunction = 2, EventShowBlock = 4, EventEditWithoutTemplate = 5 };
// Must stay equal to EventShowBlock: the command posted with this number comes back to the handler
// as that event.
constexpr int32_t CommandShowBlock = 4;

// The language-module parameter that holds the texts of the hidden summary prefixes.
constexpr int32_t ParamPrefix = 2;

// Only a proposal for the field while waiting is off; it is stored only if the user turns the
// check on.
constexpr int32_t DefaultWaitCycles = 20;
constexpr int32_t MaxWaitCycles = 1000;

// A text's key in the language group and the text to use in its place. Both pointers are borrowed;
// the constants below point at literals, which live as long as the program.
struct Caption {
    const char* key;
    const char* fallback;
};

constexpr Caption TabFunctionCaption{"Tab_Function", "\xD4\xF3\xED\xEA\xF6\xE8\xFF"};
constexpr Caption TabCalcCaption{"Tab_Calc", "\xC2\xFB\xF7\xE8\xF1\xEB\xE5\xED\xE8\xFF"};
constexpr Caption ArgumentParamsPrefix{
    "_ArgumentParams", "\xCF\xE5\xF0\xE5\xE1\xE8\xF0\xE0\xE5\xEC\xFB\xE5 \xEF\xE0\xF0\xE0\xEC\xE5\xF2\xF0\xFB:"};
constexpr Caption BlockInputsPrefix{"_BlockInputs",
                                    "\xC2\xF5\xEE\xE4\xFB \xE1\xEB\xEE\xEA\xE0 "
                                    "(\xF1\xF2\xE0\xF6\xE8\xEE\xED\xE0\xF0\xED\xFB\xE5 "
                                    "\xEF\xE0\xF0\xE0\xEC\xE5\xF2\xF0\xFB):"};
constexpr Caption FunctionNameCaption{"L_FunctionName", "\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5:"};
// This caption and the next share one field: which of them is shown depends on whether a source
// feeds the function.
constexpr Caption FunctionTextConnected{
    "L_FunctionTextConnected",
    "\xD4\xF3\xED\xEA\xF6\xE8\xFF (\xEF\xF0\xE8\xED\xE8\xEC\xE0\xE5\xF2\xF1\xFF \xEF\xEE \xF1\xE2\xFF\xE7\xE8):"};
constexpr Caption FunctionTextEditable{
    "L_FunctionTextEditable",
    "\xD4\xF3\xED\xEA\xF6\xE8\xFF (\xED\xE0\xE6\xEC\xE8\xF2\xE5 \"\xC8\xE7\xEC\xE5\xED\xE8\xF2\xFC "
    "\xF4\xF3\xED\xEA\xF6\xE8\xFE...\" \xE4\xEB\xFF \xF0\xE5\xE4\xE0\xEA\xF2\xE8\xF0\xEE\xE2\xE0\xED\xE8\xFF):"};
constexpr Caption FunctionVariablesCaption{"L_FunctionVariables", ""};
// The two button texts are chosen by the same condition as the function text's captions, so the
// label and the button agree.
constexpr Caption EditConnected{"B_EditFuncConnected",
                                "\xC8\xE7\xEC\xE5\xED\xE8\xF2\xFC \xEF\xE5\xF0\xE5\xEC\xE5\xED\xED\xFB\xE5 "
                                "\xE1\xEB\xEE\xEA\xE0"};
constexpr Caption EditEditable{"B_EditFuncEditable",
                               "\xC8\xE7\xEC\xE5\xED\xE8\xF2\xFC \xF4\xF3\xED\xEA\xF6\xE8\xFE \xE8 "
                               "\xEF\xE5\xF0\xE5\xEC\xE5\xED\xED\xFB\xE5 \xE1\xEB\xEE\xEA\xE0"};
constexpr Caption StartOnCommandCaption{
    "CB_StartOnCommand",
    "\xCD\xE0\xF7\xE8\xED\xE0\xF2\xFC \xE2\xFB\xF7\xE8\xF1\xEB\xE5\xED\xE8\xFF \xF2\xEE\xEB\xFC\xEA\xEE "
    "\xEF\xEE \xEA\xEE\xEC\xE0\xED\xE4\xE5 (\xF1\xE8\xE3\xED\xE0\xEB Start_cmd)"};
constexpr Caption WaitCyclesCaption{
    "E_WaitCycles",
    "\xD7\xE8\xF1\xEB\xEE \xF2\xE0\xEA\xF2\xEE\xE2 \xEE\xE6\xE8\xE4\xE0\xED\xE8\xFF \xEF\xE5\xF0\xE5\xE4 "
    "\xED\xE0\xF7\xE0\xEB\xEE\xEC \xE2\xFB\xF7\xE8\xF1\xEB\xE5\xED\xE8\xE9:"};
constexpr Caption IterationsCaption{
    "E_IterationsInCycle",
    "\xD7\xE8\xF1\xEB\xEE \xE8\xF2\xE5\xF0\xE0\xF6\xE8\xE9 \xE2 \xEE\xE4\xED\xEE\xEC \xF2\xE0\xEA\xF2\xE5 "
    "\xF0\xE0\xF1\xF7\xE5\xF2\xE0:"};

// The hidden fields carry no caption of their own.
constexpr Caption TemplateTextField{"_TemplateText", ""};
constexpr Caption ModelTextField{"_ModelText", ""};
constexpr Caption FuncConnectedField{"_FuncConnected", ""};
constexpr Caption BlockInfoField{"_BlockInfo", ""};

// The handler has only the window to go by; the one thing it needs from the setup that shows the
// window is whether the appearance tab is there.
bool WindowHasAppearanceTab = false;

// A thin wrapper that adds controls to a form and takes their captions from the language group. It
// owns neither: the form is deleted by TableCalcSetup, and the captions object must outlive the
// wrapper because only a reference is kept. The methods are const since they change the host's
// form, not the wrapper.
class SetupWindow {
public:
    SetupWindow(KivHandle form, const Z91_HelperLanguage& captions) : form_(form), captions_(captions) {}

    void AddTab(int32_t tab, const Caption& caption) const {
        KIV(kivFORMAddTab)(form_, tab, captions_.CaptionText(caption.key, caption.fallback));
    }
    void AddField(int32_t tab, int32_t id, int32_t kind, const Caption& caption, int32_t width) const {
        KIV(kivFORMAddEdit)(form_, tab, id, kind, captions_.CaptionText(caption.key, caption.fallback), width);
    }
    // Hidden fields all go on the function tab with width 0. The field is created first and then
    // given its value.
    void AddHidden(int32_t id, const Caption& caption, const char* value) const {
        AddField(TabFunction, id, KindHidden, caption, 0);
        SetText(id, value);
    }
    // The prefixes of the function summary sit in hidden fields, so that the handler finds them.
    void AddPrefix(int32_t id, const Caption& caption) const {
        // Selects the control in the language module. The parameter request below names no key, so
        // it depends on this call coming first.
        KIV(kivSetObjectStr)(captions_.module, MODULE_PROPERTY_CONTROL, 0, caption.key);
        Z91_String prefix;
        const char* text = KIV(kivUIMODGetParamString)(captions_.module, 0, ParamPrefix, caption.fallback);
        // A null answer from the module falls back to the built-in prefix, so the summary lines
        // still get their heading.
        prefix.Assign(text != nullptr ? text : caption.fallback);
        AddHidden(id, Caption{caption.key, ""}, prefix.Text());
    }
    void SetText(int32_t id, const char* text) const { KIV(kivSetObjectStr)(form_, id, FORM_PROPERTY_VALUE, text); }
    void SetInt(int32_t id, int32_t property, int32_t value) const { KIV(kivSetObjectInt)(form_, id, property, value); }

private:
    KivHandle form_;
    const Z91_HelperLanguage& captions_;
};

const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

bool IsEmpty(const char* text) {
    return text == nullptr || *text == '\0';
}

// A window value as a text of our own: the host lends its texts only until the value changes.
void TakeValue(KivHandle form, int32_t id, Z91_String* text) {
    text->Assign(KIV(kivGetObjectStr)(form, id, FORM_PROPERTY_VALUE));
}

// Adds one line of the form "prefix list." to the summary, with the prefix read from a hidden
// field. With prefix "P:" and list "a, b" the line is "P: a, b."; a line break goes in front only
// if the summary already has text, so the first line starts without one.
void AppendSummaryLine(KivHandle form, int32_t prefixField, const char* list, Z91_String* summary) {
    if (summary->text != nullptr && summary->text[0] != '\0') KIV(kivAddToDynStr)(&summary->text, "\n", 1);
    KIV(kivAddToDynStr)(&summary->text, KIV(kivGetObjectStr)(form, prefixField, FORM_PROPERTY_VALUE), 1);
    KIV(kivAddToDynStr)(&summary->text, " ", 1);
    KIV(kivAddToDynStr)(&summary->text, list, 1);
    KIV(kivAddToDynStr)(&summary->text, ".", 1);
}

// Shows a described function, both when the window opens and after an edit. The prefix fields must
// already exist, so AddFunctionTab has to run before it. An empty list gives no line at all, and
// two empty lists clear the summary. Null texts are written as empty ones, so nothing of the
// previous function stays visible.
void FillFunctionFields(KivHandle form, const char* functionText, const char* inputList, const char* argumentList,
                        const char* functionName) {
    Z91_String summary;
    if (!IsEmpty(argumentList)) AppendSummaryLine(form, FieldArgumentParams, argumentList, &summary);
    if (!IsEmpty(inputList)) AppendSummaryLine(form, FieldBlockInputs, inputList, &summary);
    KIV(kivSetObjectStr)(form, FieldFunctionName, FORM_PROPERTY_VALUE, OrEmpty(functionName));
    KIV(kivSetObjectStr)(form, FieldFunctionText, FORM_PROPERTY_VALUE, OrEmpty(functionText));
    KIV(kivSetObjectStr)(form, FieldFunctionVariables, FORM_PROPERTY_VALUE, summary.Text());
}

// Lets the tool edit the text held by the window, which may already differ from the model file
// after an earlier edit. Without the template the tool gets a null pointer in its place. The
// appearance arguments are null because the window has its own tab for them.
void EditFunction(KivHandle form, bool withTemplate, const char* funcConnected, const char* blockInfo) {
    Z91_String templateText;
    Z91_String modelText;
    if (withTemplate) TakeValue(form, FieldTemplateText, &templateText);
    TakeValue(form, FieldModelText, &modelText);
    Z91_String newModelText;
    Z91_String functionText;
    Z91_String inputList;
    Z91_String argumentList;
    Z91_String functionName;
    KivHandle blockToShow = 0;
    const int32_t edited = Z91_ToolEditModel(withTemplate ? templateText.Text() : nullptr, modelText.Text(), nullptr, 1,
                                             &newModelText, &functionText, &inputList, &argumentList, &functionName,
                                             funcConnected, nullptr, blockInfo, &blockToShow, nullptr, nullptr);
    // Three outcomes are told apart: a negative answer with a block asks to show that block, a
    // positive one with a new, different text updates the window, and anything else leaves the
    // window as it was.
    if (edited < 0 && blockToShow != 0) {
        // The block is shown once the window has handled this event, from the command posted here.
        char* name = KIV(kivCreateFullBlockNameString)(blockToShow, 0);
        // The block is remembered by its full name, not its handle, and is looked up again when
        // the command arrives.
        KIV(kivSetObjectStr)(form, ValueSourceBlock, FORM_PROPERTY_VALUE, OrEmpty(name));
        KIV(kivFree)(name);
        KIV(kivCommandObjectEx)(form, CommandShowBlock, 0, 0);
    } else if (edited > 0 && !IsEmpty(newModelText.text) && std::strcmp(newModelText.Text(), modelText.Text()) != 0) {
        // The text and its description change together; otherwise the window would describe one
        // function and save another on OK.
        KIV(kivSetObjectStr)(form, FieldModelText, FORM_PROPERTY_VALUE, newModelText.Text());
        FillFunctionFields(form, functionText.text, inputList.text, argumentList.text, functionName.text);
    }
}

// Handles the window's events without access to the setup's locals: everything it needs comes from
// the form's hidden fields and WindowHasAppearanceTab. The two texts taken at the start are
// copies, so they stay valid while EditFunction changes window values.
void SetupFormCallback(KivHandle form, int32_t* event) {
    Z91_String funcConnected;
    Z91_String blockInfo;
    TakeValue(form, FieldFuncConnected, &funcConnected);
    TakeValue(form, FieldBlockInfo, &blockInfo);
    if (event == nullptr) return;
    switch (*event) {
        case FORM_EVENT_VALUE_CHANGED:
            // The appearance controls exist only when their tab was added.
            if (WindowHasAppearanceTab) Z91_EnableAppearanceControls(form);
            // The wait cycles count only in command mode.
            KIV(kivSetObjectInt)
            (form, FieldWaitCycles, FORM_PROPERTY_ENABLED,
             KIV(kivGetObjectInt)(form, FieldStartOnCommand, FORM_PROPERTY_VALUE) != 0 ? 1 : 0);
            break;
        case EventEditFunction:
        // Both buttons take the same path; only EventEditFunction passes the template on.
        case EventEditWithoutTemplate:
            EditFunction(form, *event == EventEditFunction, funcConnected.Text(), blockInfo.Text());
            break;
        case EventShowBlock:
            Z91_ShowBlock(KIV(kivBlockByFullName)(KIV(kivGetObjectStr)(form, ValueSourceBlock, FORM_PROPERTY_VALUE), 0),
                          1);
            break;
        default:
            break;
    }
}

// Lays out the function tab and the hidden fields the handler relies on. The name, text and
// variable fields stay blank here; FillFunctionFields fills them once the tabs are built. The
// model text placed here is the working copy that edits replace and OK reads back.
void AddFunctionTab(const SetupWindow& window, const TableCalcSetupTarget& target, bool funcSource,
                    const Z91_String& templateText, const Z91_String& modelText) {
    window.AddTab(TabFunction, TabFunctionCaption);
    window.AddPrefix(FieldArgumentParams, ArgumentParamsPrefix);
    window.AddPrefix(FieldBlockInputs, BlockInputsPrefix);
    window.AddHidden(FieldTemplateText, TemplateTextField, templateText.Text());
    window.AddHidden(FieldModelText, ModelTextField, modelText.Text());
    // The same "0" or empty text that the simple calculator passes to the tool directly; here it
    // has to wait in the window until a button is pressed.
    window.AddHidden(FieldFuncConnected, FuncConnectedField, funcSource ? "0" : "");
    Z91_String blockInfo;
    Z91_AppendBlockInfo(&blockInfo, target.record->block, target.funcInNumber);
    window.AddHidden(FieldBlockInfo, BlockInfoField, blockInfo.Text());

    window.AddField(TabFunction, FieldFunctionName, KindLine, FunctionNameCaption, 500);
    window.AddField(TabFunction, FieldFunctionText, KindText, funcSource ? FunctionTextConnected : FunctionTextEditable,
                    80);
    window.SetInt(FieldFunctionText, FORM_PROPERTY_HEIGHT, 144);
    window.SetInt(FieldFunctionText, FORM_PROPERTY_WRAP, 1);
    window.SetInt(FieldFunctionText, FORM_PROPERTY_MULTI_LINE, 1);
    window.AddField(TabFunction, FieldFunctionVariables, KindText, FunctionVariablesCaption, 0);
    window.SetInt(FieldFunctionVariables, FORM_PROPERTY_HEIGHT, 80);
    window.SetInt(FieldFunctionVariables, FORM_PROPERTY_WRAP, 1);
    const Caption& edit = funcSource ? EditConnected : EditEditable;
    // The button is added with its key and an empty fallback; its built-in text is set separately
    // as the field's value.
    window.AddField(TabFunction, FieldEditFunction, KindButton, Caption{edit.key, ""}, 80);
    window.SetText(FieldEditFunction, edit.fallback);
}

// Lays out the start and iteration settings. The wait cycles are one stored number shown as two
// things, a check and a count, which ApplyConfirmedWindow joins again.
void AddCalcTab(const SetupWindow& window, const TableCalcSetupTarget& target) {
    window.AddTab(TabCalc, TabCalcCaption);
    window.AddField(TabCalc, FieldStartOnCommand, KindCheck, StartOnCommandCaption, 80);
    window.SetInt(FieldStartOnCommand, FORM_PROPERTY_VALUE, target.noautostart != 0 ? 1 : 0);
    window.AddField(TabCalc, FieldWaitCycles, KindCheckedNumber, WaitCyclesCaption, 80);
    // Limits the entry to 1 through MaxWaitCycles. Zero cannot be asked for as a number; clearing
    // the check is what stores it.
    window.SetInt(FieldWaitCycles, FORM_PROPERTY_LIMITS_ON, 1);
    window.SetInt(FieldWaitCycles, FORM_PROPERTY_MINIMUM, 1);
    window.SetInt(FieldWaitCycles, FORM_PROPERTY_MAXIMUM, MaxWaitCycles);
    // A stored 50 shows 50 with the check on; a stored 0 shows 20 with the check off, and an OK
    // without further changes stores 0 again.
    const bool waits = target.startCycles > 0;
    window.SetInt(FieldWaitCycles, FORM_PROPERTY_VALUE, waits ? target.startCycles : DefaultWaitCycles);
    window.SetInt(FieldWaitCycles, FORM_PROPERTY_CHECK, waits ? 1 : 0);
    window.AddField(TabCalc, FieldIterations, KindNumber, IterationsCaption, 80);
    window.SetInt(FieldIterations, FORM_PROPERTY_VALUE, target.tactcount);
}

// What an OK changes: the appearance, the model file when its text changed, and the settings.
void ApplyConfirmedWindow(KivHandle form, TableCalcSetupTarget& target, const Z91_String& modelText) {
    const KivHandle block = target.record->block;
    Z91_String newModelText;
    TakeValue(form, FieldModelText, &newModelText);
    // Without the tool there is no appearance tab to read, so the saved appearance settings stay
    // as they are.
    if (target.appearanceToolAvailable) {
        Z91_String appearanceText;
        Z91_ReadAppearanceTab(block, form, &target.trParams, &appearanceText, target.builtInFunctionTitle,
                              target.builtInFunctionText);
        target.trText.Assign(appearanceText.Text());
    }
    // The flag follows both conditions: a saved trParams above 0 does not set it while the tool is
    // unavailable, and the flag is then cleared.
    if (target.appearanceToolAvailable && target.trParams > 0)
        target.record->flags |= BLOCK_FLAG_TEXT_RECT;
    else
        target.record->flags &= ~static_cast<uint32_t>(BLOCK_FLAG_TEXT_RECT);
    // An unchanged text skips both the write and the rebuild. If the write fails, the message is
    // shown and the remaining settings are still applied.
    if (std::strcmp(newModelText.Text(), modelText.Text()) != 0) {
        if (Z91_WriteModelText(block, newModelText.Text(), 1) != 0)
            Z91_RebuildModel(block, 1);
        else
            Z91_LocalizedMessageBox(Z91_Messages::ModelWriteError, SetupCaption, MESSAGE_BOX_ERROR);
    }
    target.noautostart = KIV(kivGetObjectInt)(form, FieldStartOnCommand, FORM_PROPERTY_VALUE) != 0 ? 1 : 0;
    // Stored as the user gave it: a count of 0 or less computes no point (and the saved text
    // carries it back as it is).
    target.tactcount = KIV(kivGetObjectInt)(form, FieldIterations, FORM_PROPERTY_VALUE);
    // A cleared check stores 0, whatever number the field still shows.
    target.startCycles = KIV(kivGetObjectInt)(form, FieldWaitCycles, FORM_PROPERTY_CHECK) != 0
                             ? KIV(kivGetObjectInt)(form, FieldWaitCycles, FORM_PROPERTY_VALUE)
                             : 0;
    // Set after every OK, even if nothing was changed, so the table is computed again with the
    // confirmed settings.
    target.recalcNeeded = 1;
}

}  // namespace

// Runs the whole setup: opening checks, texts, window, and after OK the changes. The order matters
// in three places: the captions are loaded before any control needs them, the prefix fields are
// added before the summary is filled, and the form is deleted only after its values were read.
void TableCalcSetup(TableCalcSetupTarget& target, int32_t* result) {
    const KivHandle block = target.record->block;
    // Empty until the callback given to Open loads the caption group. It is declared out here
    // because the window wrapper keeps a reference to it.
    std::optional<Z91_HelperLanguage> captions;
    const calculatorsetup::Opening opening = calculatorsetup::Open(block, target.funcInNumber, SetupCaption, [&] {
        captions.emplace();
        captions->LoadGroup(CaptionGroup);
    });
    // Leaves before a form exists, so nothing needs to be released; missing captions end the setup
    // just as a refusal does.
    if (opening.refused || !captions) return;
    const bool funcSource = opening.fedBySource;

    const KivHandle form = KIV(kivFORMCreate)(FormKind, -1, -1, SetupCaption);
    if (form == 0) return;
    KIV(kivFORMHelpButton)(form, HelpButtonKind, HelpFile, HelpTopic);

    Z91_String modelText;
    Z91_String templateText;
    calculatorsetup::ReadTexts(block, SetupCaption, TemplatePath, &modelText, &templateText);
    Z91_String functionText;
    Z91_String inputList;
    Z91_String argumentList;
    Z91_String functionName;
    // Derives the displayed name, text and lists from the model text, so the window can show the
    // function before any edit.
    Z91_ToolDescribeModel(&templateText, &modelText, &functionText, &inputList, &argumentList, &functionName);

    const SetupWindow window(form, *captions);
    AddFunctionTab(window, target, funcSource, templateText, modelText);
    AddCalcTab(window, target);
    if (target.appearanceToolAvailable)
        Z91_AddAppearanceTab(block, form, target.trParams, target.trText.Read(), TabAppearance, true);
    FillFunctionFields(form, functionText.text, inputList.text, argumentList.text, functionName.text);

    // The flag is shared by all windows of this kind. Saving and restoring it gives a window that
    // is still open around this one its own answer back.
    const bool outerHasAppearance = WindowHasAppearanceTab;
    WindowHasAppearanceTab = target.appearanceToolAvailable;
    const bool confirmed = KIV(kivFORMShowModalServ)(form, SetupFormCallback) != 0;
    WindowHasAppearanceTab = outerHasAppearance;

    if (confirmed) ApplyConfirmedWindow(form, target, modelText);
    // A cancel also starts the block if a recalculation was already pending. BLOCK_FLAG_NO_START
    // holds the start back in both cases, but recalcNeeded stays set.
    if ((confirmed || target.recalcNeeded != 0) && (target.record->flags & BLOCK_FLAG_NO_START) == 0)
        target.start.Set(1);
    KIV(kivDeleteObject)(form);
    if (result != nullptr) *result = confirmed ? 1 : 0;
}
