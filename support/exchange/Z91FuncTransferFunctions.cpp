// Function transfer: a block's function goes to the blocks linked to its function output, and
// each receiver passes it on. The first sender collects the whole propagation in a queue of its
// own and serves it oldest first, so the chain is delivered breadth-first inside its one call.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "abi/CrossBlockFunctions.h"
#include "abi/HostMeanings.h"
#include "framework/ServiceTable.h"
#include "support/exchange/Z91FuncTransfer.h"
#include "support/files/ModelText.h"
#include "support/presentation/Z91Language.h"
#include "support/strings/Z91StringArray.h"
#include "support/tool/Z91Tool.h"

namespace {

constexpr int32_t ScanFlags = 4;

int32_t IsFuncSourceId() {
    // Registered at the first use and kept, so later scans do not ask the host again.
    static const int32_t id = KIV(kivRegisterFunction)(CrossBlockFunctionNames[0]);
    return id;
}

int32_t AcceptFunctionId() {
    static const int32_t id = KIV(kivRegisterFunction)(CrossBlockFunctionNames[1]);
    return id;
}

// The variable's name as the host knows it, or null when the block has no such variable.
const char* VariableName(KivHandle block, int32_t var) {
    BlockVarDescription description{};
    description.size = static_cast<int32_t>(sizeof description);
    if (KIV(kivGetBlockVar)(block, var, &description) == 0) return nullptr;
    // A variable without a name gives an empty text, because callers take null to mean that the
    // variable does not exist.
    return description.name != nullptr ? description.name : "";
}

// The decimal number at text (optional sign, then digits); 0 when there are no digits. Stops
// before a value that would not fit, so a long run of digits cannot overflow.
int32_t ReadElementNumber(const char* text) {
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    int64_t value = 0;
    while (*text >= '0' && *text <= '9' && value <= INT32_MAX) value = value * 10 + (*text++ - '0');
    // The loop can leave one digit too many, which still fits 64 bits: "99999999999" stops at
    // 9999999999 and is cut to 2147483647.
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(negative ? -value : value);
}

// Carries the question and the findings through the host's enumeration. A null elements asks only
// whether there is a source at all.
struct SourceScan {
    Z91_IntArray* elements;
    int32_t whole;
    const char* varName;
    std::size_t nameLength;
    int32_t functionId;
    int32_t found;
};

// Returns 0 once the answer is settled and 1 to go on to the next link. Links whose far end is an
// input are passed over, since only an output can supply a function.
extern "C" int32_t FindFuncSourceCallback(const ConnectionPoint* thisEnd, const ConnectionPoint* otherEnd, void* data) {
    auto* scan = static_cast<SourceScan*>(data);
    if (scan == nullptr) return 0;
    if (otherEnd == nullptr || otherEnd->isOutput == 0) return 1;
    // The far block itself is asked, with no record; a result of 0 means that it is not a function
    // source.
    if (KIV(kivCallBlockFunction)(otherEnd->block, scan->functionId, nullptr) == 0) return 1;
    scan->found = 1;
    if (scan->elements == nullptr) return 0;
    if (thisEnd == nullptr || thisEnd->varName == nullptr) return 1;
    const char* name = thisEnd->varName;
    // A link end named as long as the variable stands for the whole of it, and a longer name
    // carries an index. For a variable "F", the end "F" sets whole, while "F[2]" leaves "[2]" and
    // yields element 2.
    if (std::strlen(name) == scan->nameLength) {
        scan->whole = 1;
        // Elements pushed by earlier links stay in the array, so a caller has to look at whole as
        // well.
        return 0;
    }
    // The minimum keeps the pointer inside a name shorter than the variable's; it then rests on
    // the terminator and reads as element 0.
    const char* at = name + std::min(std::strlen(name), scan->nameLength);
    while (*at == '[') ++at;
    const int32_t element = ReadElementNumber(at);
    if (element >= 0) scan->elements->Push(element);
    return 1;
}

bool ScanSources(KivHandle block, int32_t inVar, Z91_IntArray* elements, int32_t* whole) {
    const char* name = VariableName(block, inVar);
    if (name == nullptr) return false;
    SourceScan scan{elements, 0, name, std::strlen(name), IsFuncSourceId(), 0};
    KIV(kivEnumConnectedBlocksByVar)(block, inVar, ScanFlags, FindFuncSourceCallback, &scan);
    if (whole != nullptr) *whole = scan.whole;
    return scan.found != 0;
}

// Shared by SendWith and SendFunctionCallback. The texts are borrowed and must stay valid until
// SendWith returns.
struct SendScan {
    char** texts;
    int32_t count;
    const char* varName;
    int32_t functionId;
    int32_t mode;
    Z91_Propagation* propagation;
};

// Sends with the scan data, starting a propagation when the data carries none.
void SendWith(KivHandle block, int32_t outVar, SendScan& scan) {
    // Inside a running propagation this only queues the calls; the block that started it delivers
    // them from its own loop.
    if (scan.propagation != nullptr) {
        KIV(kivEnumConnectedBlocksByVar)(block, outVar, ScanFlags, SendFunctionCallback, &scan);
        return;
    }
    // Collector and propagation live on this stack frame, which works because the queue is run
    // empty before returning. A receiver must not keep the propagation pointer after its call.
    Z91_FuncTransfer collector;
    Z91_Propagation propagation{QueueFunctionCallCallback, &collector, collector.NextTransferId()};
    // Set before the links are walked, since the callback finds the queue through it.
    scan.propagation = &propagation;
    KIV(kivEnumConnectedBlocksByVar)(block, outVar, ScanFlags, SendFunctionCallback, &scan);
    // Delivery starts only after all links have been walked, so receivers run outside the host's
    // enumeration.
    collector.RunFunctionCalls(&propagation);
}

}  // namespace

int32_t Z91_LinkEndElement(const ConnectionPoint* end) {
    if (end->varType == 'M') return -1;
    // The number ends at the first non-digit: "F[3]" gives 3. A plain "F" or a missing name gives
    // 0. The end itself must not be null.
    const char* bracket = end->varName != nullptr ? std::strchr(end->varName, '[') : nullptr;
    return bracket != nullptr ? ReadElementNumber(bracket + 1) : 0;
}

bool Z91_HasFuncSource(KivHandle block, int32_t inVar) {
    // Without an element array the scan stops at the first source it meets.
    return ScanSources(block, inVar, nullptr, nullptr);
}

bool Z91_FindFuncSourceElements(KivHandle block, int32_t inVar, Z91_IntArray* elements, int32_t* whole) {
    // Both results are reset first, because ScanSources returns without touching them when the
    // block has no such variable.
    if (whole != nullptr) *whole = 0;
    if (elements != nullptr) elements->Clear();
    return ScanSources(block, inVar, elements, whole);
}

int32_t AnswerIsFuncSource() {
    return BLOCK_RESULT_DONE;
}

extern "C" int32_t SendFunctionCallback(const ConnectionPoint* thisEnd, const ConnectionPoint* otherEnd, void* data) {
    auto* scan = static_cast<SendScan*>(data);
    if (scan == nullptr) return 0;
    // Sending goes only to inputs. An unsuitable link returns 1 as well, so it does not keep the
    // remaining links from being served.
    if (thisEnd == nullptr || otherEnd == nullptr || thisEnd->varName == nullptr || otherEnd->varName == nullptr ||
        otherEnd->isOutput != 0)
        return 1;
    AcceptFunctionRecord record{};
    record.size = static_cast<int32_t>(sizeof record);
    record.mode = scan->mode;
    record.texts = scan->texts;
    record.count = scan->count;
    record.sourceElement = Z91_LinkEndElement(thisEnd);
    record.targetElement = Z91_LinkEndElement(otherEnd);
    record.connectionTag = otherEnd->connectionTag;
    // The record is local, so the queue function has to copy it, as QueueFunctionCall does. The
    // propagation is left out here and filled in by RunFunctionCalls at delivery. Called directly
    // instead, a receiver gets none and starts its own when it sends on.
    if (scan->propagation != nullptr && scan->propagation->queueFunction != nullptr) {
        scan->propagation->queueFunction(scan->propagation->collector, otherEnd->block, &record);
    } else {
        record.propagation = nullptr;
        KIV(kivCallBlockFunction)(otherEnd->block, scan->functionId, &record);
    }
    return 1;
}

void Z91_SendFunctionTexts(KivHandle block, int32_t outVar, int32_t mode, char** texts, int32_t count,
                           Z91_Propagation* propagation) {
    if (texts == nullptr || count <= 0) return;
    const int32_t functionId = AcceptFunctionId();
    const char* name = VariableName(block, outVar);
    if (name == nullptr) return;
    SendScan scan{texts, count, name, functionId, mode, propagation};
    SendWith(block, outVar, scan);
}

void Z91_SendFunction(KivHandle block, int32_t outVar, int32_t mode, const char* text, Z91_Propagation* propagation) {
    // The cast only fits the record's type; the text is not written here. A null text still goes
    // out as one null element, which Z91_AcceptFunction turns down.
    char* texts[1] = {const_cast<char*>(text)};
    Z91_SendFunctionTexts(block, outVar, mode, texts, 1, propagation);
}

void Z91_ResendFunction(KivHandle block, int32_t inVar, int32_t outVar, int32_t mode, const char* text) {
    // A block fed by a source has its function from upstream, so only a block at the head of a
    // chain sends its own here. Passing no propagation makes it the starter.
    if (Z91_HasFuncSource(block, inVar)) return;
    Z91_SendFunction(block, outVar, mode, text, nullptr);
}

void Z91_SendFunctionTextsMerged(KivHandle block, int32_t outVar, int32_t mode, char** texts, int32_t count,
                                 const Z91_StringArray* overlay, Z91_Propagation* propagation) {
    if (overlay == nullptr) {
        Z91_SendFunctionTexts(block, outVar, mode, texts, count, propagation);
        return;
    }
    const int32_t functionId = AcceptFunctionId();
    const char* name = VariableName(block, outVar);
    if (name == nullptr) return;
    const int32_t given = texts != nullptr && count > 0 ? count : 0;
    // The longer list sets the length, and a non-empty overlay text beats the given one. Texts {a,
    // b} with overlay {empty, x, y} go out as {a, x, y}.
    const int32_t n = given > overlay->count ? given : overlay->count;
    if (n <= 0) return;
    auto** merged = new (std::nothrow) char*[static_cast<std::size_t>(n)];
    if (merged == nullptr) return;
    for (int32_t i = 0; i < n; ++i) merged[i] = i < given ? texts[i] : nullptr;
    for (int32_t i = 0; i < overlay->count; ++i) {
        const char* text = overlay->TextAt(i);
        if (*text != '\0') merged[i] = const_cast<char*>(text);
    }
    SendScan scan{merged, n, name, functionId, mode, propagation};
    SendWith(block, outVar, scan);
    // Only the pointer array belongs to this function. It can go now because queued calls hold
    // copies of the texts.
    delete[] merged;
}

Z91_Propagation* Z91_GetPropagation(const AcceptFunctionRecord* record) {
    // A record too short to have the field counts as carrying no propagation, so the receiver's
    // own sending starts a new one.
    return Z91_RecordHas(record, &AcceptFunctionRecord::propagation) ? record->propagation : nullptr;
}

bool Z91_FuncTransfer::ComesRoundARing(const Z91_Propagation* propagation) {
    // Id 0 is an id like any other: without the host's counter every propagation has it, and a
    // function ring ends at its first receiver instead of going round for ever.
    if (propagation == nullptr) return false;
    // The first arrival of id 7 stores it and returns false, and 7 coming back then returns true.
    // Only the latest id is remembered, so 7 after an intervening 8 counts as new.
    if (propagation->transferId == lastTransferId) return true;
    lastTransferId = propagation->transferId;
    return false;
}

namespace {

// The tool rewrites the model file and has the model rebuilt; a refusal leaves the file as it was.
int32_t SetFunctionOrShowError(KivHandle block, const char* templatePath, int32_t element, const char* text) {
    const int32_t ok = Z91_ToolSetFunction(block, templatePath, element, text);
    if (ok == 0) Z91_LocalizedBlockMessage(Z91_Messages::FunctionConnAcceptError, nullptr, MESSAGE_BOX_ERROR);
    return ok;
}

}  // namespace

int32_t Z91_AcceptFunction(KivHandle block, const char* templatePath, const AcceptFunctionRecord* record,
                           const char* currentText, Z91_String* text) {
    if (!Z91_RecordHas(record, &AcceptFunctionRecord::targetElement) || record->texts == nullptr ||
        record->count <= 0 || record->texts[0] == nullptr)
        return 0;
    // Only the whole variable (-1) or its first element (0) is accepted, as the block has a single
    // function here.
    if (record->targetElement != -1 && record->targetElement != 0) return 0;
    const char* received = record->texts[0];
    // The same text again writes nothing, so a resent function does not rebuild every receiver.
    if (Z91_SameFunctionText(received, currentText) != 0) return 1;
    const int32_t ok = SetFunctionOrShowError(block, templatePath, 0, received);
    if (ok == 0) return 0;
    // Stored only after the tool has taken the function, so a refusal leaves the block's previous
    // text in place. An unchanged text returned earlier without touching it.
    if (text != nullptr) text->Assign(received);
    // The change is recorded on the parent, the system that holds the block.
    KIV(kivSetSysModifiedFlag)(KIV(kivGetParentBlock)(block, 0), 1);
    KIV(kivSetSystemInt)(SYSTEM_INT_STATE, SYSTEM_STATE_MODEL_REWRITTEN);
    return ok;
}

// Unlike Z91_AcceptFunction, this hands back no text and does not set the system state, so the
// caller has to update its own copy of the element.
int32_t Z91_AcceptFunctionElement(KivHandle block, const char* templatePath, int32_t element, const char* currentText,
                                  const char* newText) {
    // This also turns away the -1 that Z91_LinkEndElement gives for a matrix end.
    if (element < 0) return 0;
    if (newText == nullptr && currentText == nullptr) return 1;
    // Texts are compared only when both exist. If just one is null, the element counts as changed
    // and goes to the tool.
    if (newText != nullptr && currentText != nullptr && Z91_SameFunctionText(newText, currentText) != 0) return 1;
    const int32_t ok = SetFunctionOrShowError(block, templatePath, element, newText);
    if (ok != 0) KIV(kivSetSysModifiedFlag)(KIV(kivGetParentBlock)(block, 0), 1);
    return ok;
}
