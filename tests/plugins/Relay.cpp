// A calculator-like block that takes part in both exchanges, so that routing through the host is
// tested before the calculators exist. Its parameters are Gain, Offset (doubles) and Table (a
// matrix); its function is a one-line text that it sends on SEND_FUNCTION, accepts when it
// receives one (the tool rewrites its model file), passes on, and counts when it changes;
// MODEL_COMMIT sends it even when a source feeds the block, as a calculator does after loading.
// Its counters are outputs, so a diagram can record what happened.
#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>

#include "framework/BlockVariables.h"
#include "framework/EntryPoint.h"
#include "framework/FunctionHolders.h"
#include "framework/ServiceTable.h"
#include "framework/Startup.h"
#include "support/exchange/Z91FuncTransfer.h"
#include "support/strings/Z91String.h"

namespace {

enum RelayVariable : int32_t { FuncIn = 0, FuncOut = 1, Gain = 2, Offset = 3, Table = 4 };

// The changed test of a watched input: a NaN is never a change.
bool Changed(double now, double copy) {
    return !std::isnan(now) && (std::isnan(copy) || now != copy);
}

constexpr char Template[] = "$KIVINCLUDE$\\KivZ91Rho\\QevZ91RhoSimpleCalc.mdl";

struct RelayModel {
    static constexpr char Signature[] = "{CCDDMDISIDIIIII}";
    static constexpr const char* Names[] = {"FuncIn",   "FuncOut", "Gain",     "Offset",  "Table", "Changes", "Loop",
                                            "Rewrites", "Echo",    "Function", "Accepts", "Tag",   "Order",   "Trail"};

    explicit RelayModel(BlockRecord* r) : record(r) {
        BindVariables(r->varArea);
        Note(1);
        f0.Assign(*GlobalFunction(0));
        f1.Assign(*GlobalFunction(1));
        f2.Assign(*GlobalFunction(2));
        f3.Assign(*GlobalFunction(3));
        f4.Assign(*GlobalFunction(4));
    }

    ~RelayModel() { RaiseSignalOnRequest("test.relay.signalAtCleanup", true); }
    RelayModel(const RelayModel&) = delete;
    RelayModel& operator=(const RelayModel&) = delete;

    void BindVariables(void* area) {
        ::BindVariables<Signature>(area, Names, funcIn, funcOut, gain, offset, table, changes, loop, rewrites, echo,
                                   function, accepts, tag, order, trail);
    }

    // Digits of the events as they come: 1 initialisation, 2 variable check, 3 link scan, 4
    // calculation start, 5 the first calculation step; the trail stops at eight digits.
    void Note(int32_t digit) {
        if (trail.Get() < 10000000) trail.Set(trail.Get() * 10 + digit);
    }

    void RegisterTransferParams() {
        Note(2);
        transfer.ClearParams();
        transfer.ReserveParams(3);
        gainParam = transfer.AddVariableParam("Gain", 0, 0, gain.varIndex, &gain);
        offsetParam = transfer.AddVariableParam("Offset", 0, 0, offset.varIndex, &offset);
        transfer.AddVariableParam("Table", 0, 1, table.varIndex, &table);
    }

    void CalcStep(void* /*extra*/) {
        if (!calculated) Note(5);
        calculated = true;
        Watch(gain, gainCopy, gainParam);
        Watch(offset, offsetCopy, offsetParam);
        echo.Set(gain.Get());
    }

    void Watch(DoubleVariable& input, double& copy, Z91_TransferParam* entry) {
        if (!Changed(input.Get(), copy)) return;
        copy = input.Get();
        transfer.SendParameter(entry, 1);
    }

    // The function this block offers: the one it received, else its own numbered text.
    const char* CurrentText() {
        if (received.IsBlank() == 0) return received.Text();
        own.Assign("relay function ");
        own.AppendInt(function.Get());
        return own.Text();
    }

    int32_t HandleEvent(uint32_t event, BlockRecord* /*r*/, void* /*extra*/, int32_t result) {
        switch (event) {
            case BLOCK_EVENT_SCAN_LINKS:
                Note(3);
                transfer.RefreshConnections(record->block);
                transfer.RebuildReceivers(record->block, FuncOut);
                break;
            case BLOCK_EVENT_CALC_START:
                Note(4);
                gainCopy = gain.Get();
                offsetCopy = offset.Get();
                break;
            case BLOCK_EVENT_SEND_FUNCTION:
                Z91_ResendFunction(record->block, FuncIn, FuncOut, 0, CurrentText());
                break;
            case BLOCK_EVENT_MODEL_COMMIT:
                // Sends as a calculator does after loading: whether or not a source feeds it.
                Z91_SendFunction(record->block, FuncOut, 1, CurrentText(), nullptr);
                break;
            default:
                break;
        }
        return result;
    }

    int32_t HandleFunctionCall(int n, void* data, int32_t result) {
        switch (n) {
            case 0:
                return AnswerIsFuncSource();
            case 1:
                AcceptFunction(static_cast<AcceptFunctionRecord*>(data));
                return result;
            case 2:
                AcceptParameter(static_cast<AcceptParameterRecord*>(data));
                return result;
            case 3:
                transfer.RefreshConnections(record->block);
                transfer.IsParameterTransferredWithFunc(
                    record->block, static_cast<IsParameterTransferredWithFuncRecord*>(data), FuncIn);
                return result;
            case 4:
                transfer.CheckParamTransfer(record->block, FuncOut, static_cast<CheckParamTransferRecord*>(data));
                return result;
            default:
                return result;
        }
    }

    void AcceptParameter(AcceptParameterRecord* data) {
        if (acceptingParameter) return;
        acceptingParameter = true;
        if (Z91_RecordHas(data, &AcceptParameterRecord::receiverTag)) Arrived(data->receiverTag);
        if (transfer.AcceptParameter(data, record->block) != 0) changes.Set(changes.Get() + 1);
        acceptingParameter = false;
    }

    void AcceptFunction(AcceptFunctionRecord* data) {
        Z91_Propagation* propagation = Z91_GetPropagation(data);
        if (transfer.ComesRoundARing(propagation) || acceptingFunction) {
            loop.Set(1);
            return;
        }
        acceptingFunction = true;
        if (Z91_RecordHas(data, &AcceptFunctionRecord::connectionTag)) Arrived(data->connectionTag);
        RaiseSignalOnRequest("test.relay.signal");
        if (Take(data)) {
            accepts.Set(accepts.Get() + 1);
            Z91_SendFunction(record->block, FuncOut, data->mode, CurrentText(), propagation);
        }
        acceptingFunction = false;
    }

    // Host-wide integers that, while non-zero, are the signal that a relay sends the process
    // (once): test.relay.signal when a function reaches it, where a test stops a run in the middle
    // of a transfer; test.relay.signalAtCleanup when it is destroyed, a little over a second
    // later, where a test sends a second signal while the run removes what it leaves.
    static void RaiseSignalOnRequest(const char* name, bool afterASecond = false) {
        int32_t* signal = KIV(kivRegisterGlobalIntVar)(name);
        if (signal == nullptr || *signal == 0) return;
        const int number = *signal;
        *signal = 0;
        if (afterASecond) {
            timespec wait{1, 100000000};
            while (nanosleep(&wait, &wait) != 0) {
            }
        }
        std::raise(number);
    }

    void Arrived(int32_t linkTag) {
        tag.Set(linkTag);
        int32_t* counter = KIV(kivRegisterGlobalIntVar)("test.relay.order");
        if (counter != nullptr) order.Set(++*counter);
    }

    // Makes the received text this block's function, through the tool as a calculator does; a
    // rewrite is counted when the function changed.
    bool Take(const AcceptFunctionRecord* data) {
        Z91_String before;
        before.Assign(CurrentText());
        if (Z91_AcceptFunction(record->block, Template, data, before.Text(), &received) == 0) return false;
        if (std::strcmp(before.Text(), CurrentText()) != 0) rewrites.Set(rewrites.Get() + 1);
        return true;
    }

    BlockRecord* record;
    CharVariable funcIn;
    CharVariable funcOut;
    DoubleVariable gain;
    DoubleVariable offset;
    DoubleMatrixVariable table;
    IntVariable changes;
    SignalVariable loop;
    IntVariable rewrites;
    DoubleVariable echo;
    IntVariable function;
    IntVariable accepts;
    IntVariable tag;    // the link tag that the last accepted call carried
    IntVariable order;  // when the last call was accepted, counted over every relay in the host
    IntVariable trail;  // the events so far, one digit each (see Note)

    kivbcppFunction0L f0;
    kivbcppFunction1L f1;
    kivbcppFunction2L f2;
    kivbcppFunction3L f3;
    kivbcppFunction4L f4;
    Z91_FuncTransfer transfer;
    Z91_TransferParam* gainParam = nullptr;
    Z91_TransferParam* offsetParam = nullptr;
    double gainCopy = NAN;
    double offsetCopy = NAN;
    Z91_String received;
    Z91_String own;
    bool acceptingParameter = false;
    bool acceptingFunction = false;
    bool calculated = false;
};

}  // namespace

KIVBCPP_BLOCK_ENTRY_POINT(RelayModel)
