/*
 * Runs commands of an external tool through the host and hands its answers back as strings and
 * result codes. A call goes through fixed steps: NewRequest zeroes a request, Send attaches the
 * inputs and executes it, Take moves wanted output texts out, and Finish clears what remains and
 * yields the result. Texts must therefore be taken before Finish. Commands that rewrite the model
 * file share SendRewrite, which fills in the model path and, after success, triggers the rebuild
 * and updates the system's state.
 */
#include "support/tool/Z91Tool.h"

#include <cstring>
#include <new>

#include "abi/HostMeanings.h"
#include "abi/ToolRequest.h"
#include "framework/ServiceTable.h"
#include "support/files/Z91ModelFile.h"

namespace {

constexpr const char ToolFunction[] = "ProcessVarAndFunc";
constexpr const char ToolLibrary[] = "$DLL$\\Z91.dll";

const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

// Callers empty their output strings before sending, so that a request that fails or answers too
// little leaves no text from an earlier call.
void Empty(Z91_String* s) {
    if (s != nullptr) s->Assign(nullptr);
}

// Every field the command does not name stays 0, so an answer that never comes reads as 0.
ToolRequest NewRequest(int32_t command) {
    ToolRequest request;
    std::memset(&request, 0, sizeof request);
    request.size = static_cast<int32_t>(sizeof request);
    request.command = command;
    return request;
}

// The answer comes back in the same request, so result, outputCount and outputs mean something
// only after this returns. With a null inputs pointer the count is 0.
void Send(ToolRequest& request, const char* const* inputs, int32_t count) {
    request.inputs = inputs;
    request.inputCount = count;
    KIV(kivExecToolExt)(0, ToolFunction, ToolLibrary, &request);
}

// The output slot's text moves into s and the slot is emptied, so the clear leaves it alone.
void Take(ToolRequest& request, int32_t index, Z91_String* s) {
    // A slot the tool did not fill in leaves s as it was, whereas a null text in an existing slot
    // empties it.
    if (s == nullptr || index >= request.outputCount || request.outputs == nullptr) return;
    s->Assign(nullptr);
    s->text = request.outputs[index];
    request.outputs[index] = nullptr;
}

// The result is read after the clear, which therefore has to leave that field alone.
int32_t Finish(ToolRequest& request) {
    KIV(kivClearExecToolExtResults)(&request);
    return request.result;
}

// What the rewriting requests share: nothing without a model file path; the rebuild, the modified
// system and the system state only after the tool reports a rewritten file.
int32_t SendRewrite(KivHandle block, ToolRequest& request, const char** inputs, int32_t count) {
    Z91_String modelPath;
    if (Z91_GetModelFilePath(block, &modelPath) == 0) return 0;
    // Slot 1 is reserved for the model path, and callers leave it unset. modelPath lives until
    // this function returns, so the pointer stays valid through Send and Finish.
    inputs[1] = modelPath.Text();
    Send(request, inputs, count);
    if (request.result != 0) {
        Z91_RebuildModel(block, 1);
        KIV(kivSetSysModifiedFlag)(KIV(kivGetParentBlock)(block, 0), 1);
        KIV(kivSetSystemInt)(SYSTEM_INT_STATE, SYSTEM_STATE_MODEL_REWRITTEN);
    }
    return Finish(request) != 0 ? 1 : 0;
}

}  // namespace

// Reads an optional sign and leading digits after blanks, and ignores whatever follows: "12abc"
// gives 12. Only a null text returns false and leaves value alone; a text without digits gives 0
// and true.
bool Z91_ParseToolInt(const char* text, int32_t* value) {
    if (text == nullptr) return false;
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    int64_t magnitude = 0;
    // Accumulation stops once the magnitude passes INT32_MAX, so it is at most 2147483647 * 10 +
    // 9, far inside 64 bits. The remaining digits are still skipped: "99999999999" stops at
    // 9999999999 and is clamped below.
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Saturates instead of overflowing: the text comes from outside the plug-in.
        if (magnitude <= INT32_MAX) magnitude = magnitude * 10 + (*p - '0');
    }
    if (negative) {
        *value = magnitude > static_cast<int64_t>(INT32_MAX) + 1 ? INT32_MIN : static_cast<int32_t>(-magnitude);
    } else {
        *value = magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(magnitude);
    }
    return true;
}

// Sends the full edit command only when both the template and the model text are given; otherwise
// a shorter command carries just blockInfo. appearanceType and appearanceText are both input and
// output, so unlike the other texts they are not emptied first and keep their values if the tool
// sends none.
int32_t Z91_ToolEditModel(const char* templateText, const char* modelText, const char* thirdText, int32_t paramA,
                          Z91_String* newModelText, Z91_String* functionText, Z91_String* inputList,
                          Z91_String* argumentList, Z91_String* functionName, const char* funcSourceFlag,
                          Z91_String* sixthText, const char* blockInfo, KivHandle* blockToShow, int32_t* appearanceType,
                          Z91_String* appearanceText) {
    // The order here is the order of the tool's first five output slots.
    Z91_String* const outputs[] = {newModelText, functionText, inputList, argumentList, functionName};
    for (Z91_String* s : outputs) Empty(s);
    Empty(sixthText);

    const bool withTemplate = templateText != nullptr && modelText != nullptr;
    ToolRequest request = NewRequest(withTemplate ? ToolCmdEditModel : ToolCmdEditModelNoTemplate);
    if (withTemplate) {
        request.paramA = paramA;
        request.paramB = appearanceType != nullptr ? *appearanceType : -1;
        const char* inputs[] = {templateText,       modelText,
                                OrEmpty(thirdText), OrEmpty(funcSourceFlag),
                                OrEmpty(blockInfo), appearanceText != nullptr ? appearanceText->Text() : ""};
        const int32_t count = 3 + (funcSourceFlag != nullptr ? 1 : 0) + (blockInfo != nullptr ? 1 : 0) +
                              (appearanceText != nullptr ? 1 : 0);
        Send(request, inputs, count);
    } else {
        const char* inputs[] = {OrEmpty(blockInfo), ""};
        Send(request, inputs, 2);
    }

    // The first five texts are accepted together or not at all; the later slots are optional and
    // tested one by one.
    if (request.result != 0 && request.outputCount >= 5 && request.outputs != nullptr) {
        for (int32_t i = 0; i < 5; ++i) Take(request, i, outputs[i]);
        if (request.outputCount >= 6) Take(request, 5, sixthText);
        // The number's text stays in its slot for Finish to clear. A null slot leaves
        // appearanceType unchanged.
        if (request.outputCount >= 7 && appearanceType != nullptr) Z91_ParseToolInt(request.outputs[6], appearanceType);
        if (request.outputCount >= 8) Take(request, 7, appearanceText);
    }
    // Written even after a failed request; the zeroed request makes it 0 when the tool names no
    // block.
    if (blockToShow != nullptr) *blockToShow = request.extraBlock;
    return Finish(request);
}

void Z91_ToolDescribeModel(const Z91_String* templateText, const Z91_String* modelText, Z91_String* functionText,
                           Z91_String* inputList, Z91_String* argumentList, Z91_String* functionName) {
    Z91_String* const outputs[] = {functionText, inputList, argumentList, functionName};
    for (Z91_String* s : outputs) Empty(s);
    ToolRequest request = NewRequest(ToolCmdDescribeModel);
    const char* inputs[] = {templateText != nullptr ? templateText->Text() : "",
                            modelText != nullptr ? modelText->Text() : ""};
    Send(request, inputs, 2);
    // The result code is not consulted here: fewer than four outputs leave all four strings empty.
    if (request.outputCount >= 4) {
        for (int32_t i = 0; i < 4; ++i) Take(request, i, outputs[i]);
    }
    Finish(request);
}

int32_t Z91_ToolQueryTexts(const char* first, const char* second, const char* third, Z91_String* firstOut,
                           Z91_String* secondOut) {
    Empty(firstOut);
    Empty(secondOut);
    if (first == nullptr || second == nullptr) return 0;
    ToolRequest request = NewRequest(ToolCmdQueryTexts);
    const char* inputs[] = {first, second, OrEmpty(third)};
    Send(request, inputs, 3);
    if (request.result != 0) {
        if (request.outputCount >= 1) Take(request, 0, firstOut);
        if (request.outputCount >= 2) Take(request, 1, secondOut);
    }
    return Finish(request);
}

int32_t Z91_ToolSetFunction(KivHandle block, const char* templatePath, int32_t index, const char* functionText) {
    ToolRequest request = NewRequest(ToolCmdSetFunction);
    request.paramA = index;
    const char* inputs[] = {OrEmpty(templatePath), nullptr, functionText};
    return SendRewrite(block, request, inputs, 3);
}

// Each function text is the replacement at its index if that is not empty, else the caller's own
// text, else null. With n = 2 and three replacements, m is 3 and five inputs are sent; an empty
// third replacement leaves the last one null.
int32_t Z91_ToolSetFunctions(KivHandle block, const char* templatePath, const char* const* functionTexts, int32_t n,
                             const Z91_StringArray* replacements) {
    if (n < 0) n = 0;
    const int32_t replacementCount = replacements != nullptr ? replacements->count : 0;
    const int32_t m = n > replacementCount ? n : replacementCount;
    // Two extra slots hold the template path and the model path. SendRewrite fills slot 1 before
    // sending, or returns without reading the array.
    const char** inputs = new (std::nothrow) const char*[static_cast<std::size_t>(m) + 2];
    if (inputs == nullptr) return 0;
    inputs[0] = OrEmpty(templatePath);
    for (int32_t i = 0; i < m; ++i) {
        const char* replacement = i < replacementCount ? replacements->TextAt(i) : nullptr;
        if (replacement != nullptr && *replacement != '\0') {
            inputs[i + 2] = replacement;
        } else {
            inputs[i + 2] = i < n && functionTexts != nullptr ? functionTexts[i] : nullptr;
        }
    }
    ToolRequest request = NewRequest(ToolCmdSetFunctions);
    const int32_t result = SendRewrite(block, request, inputs, m + 2);
    // The request points at this array until SendRewrite has finished with it, so it is released
    // only now.
    delete[] inputs;
    return result;
}

int32_t Z91_ToolRewriteModel(KivHandle block, const char* templatePath) {
    ToolRequest request = NewRequest(ToolCmdRewriteModel);
    const char* inputs[] = {OrEmpty(templatePath), nullptr};
    return SendRewrite(block, request, inputs, 2);
}

void Z91_ToolNotify() {
    ToolRequest request = NewRequest(ToolCmdNotify);
    Send(request, nullptr, 0);
    Finish(request);
}

int32_t Z91_ToolProbe() {
    ToolRequest request = NewRequest(ToolCmdProbe);
    Send(request, nullptr, 0);
    return Finish(request) != 0 ? 1 : 0;
}

// Unlike the rewriting commands, this one starts no rebuild and sets no modified flag. The block
// travels in extraBlock, and a null answer keeps the caller's text instead of emptying it.
int32_t Z91_ToolEditBlockText(KivHandle block, const char* templatePath, int32_t appearanceType,
                              Z91_String* appearanceText) {
    Z91_String modelPath;
    if (Z91_GetModelFilePath(block, &modelPath) == 0) return 0;
    ToolRequest request = NewRequest(ToolCmdEditBlockText);
    request.paramB = appearanceType;
    request.extraBlock = block;
    const char* inputs[] = {OrEmpty(templatePath), modelPath.Text(),
                            appearanceText != nullptr ? appearanceText->Text() : ""};
    Send(request, inputs, 3);
    if (request.result != 0 && request.outputCount >= 1 && request.outputs != nullptr && request.outputs[0] != nullptr)
        Take(request, 0, appearanceText);
    return Finish(request);
}

void Z91_ToolEditBlockText(KivHandle block, const char* templatePath, int32_t appearanceType,
                           DynStringVariable& appearanceText) {
    // The edit works on a copy, so the variable is assigned only when the tool reports success.
    Z91_String edited;
    edited.Assign(appearanceText.Read());
    if (Z91_ToolEditBlockText(block, templatePath, appearanceType, &edited) != 0) appearanceText.Assign(edited.Text());
}

// Appends up to two lines, "Block=" with the full name and "FuncIn=" with the number. Block 0 or a
// name that cannot be created drops the first, a negative funcIn the second.
void Z91_AppendBlockInfo(Z91_String* text, KivHandle block, int32_t funcIn) {
    if (text == nullptr) return;
    if (block != 0) {
        char* name = KIV(kivCreateFullBlockNameString)(block, 0);
        if (name != nullptr) {
            KIV(kivAddToDynStr)(&text->text, "Block=", 1);
            KIV(kivAddToDynStr)(&text->text, name, 1);
            KIV(kivAddToDynStr)(&text->text, "\n", 1);
            KIV(kivFree)(name);
        }
    }
    if (funcIn >= 0) {
        KIV(kivAddToDynStr)(&text->text, "FuncIn=", 1);
        text->AppendInt(funcIn);
        KIV(kivAddToDynStr)(&text->text, "\n", 1);
    }
}
