// The probe with a calculator's saved settings: it saves and loads the table calculator's setup
// text and the copy of its model file, edits the settings in a setup window, and shows them as
// outputs so that a run's CSV tells what a block holds.
#include "support/files/SetupText.h"
#include "support/files/Z91SavedModel.h"
#include "tests/plugins/ProbeModel.h"

namespace {

// Setup creates each edit field under one of these ids, and the callback and the read-back address
// it by the same id, so the ids must stay distinct within the form.
constexpr int32_t FieldStartOnCommand = 1;
constexpr int32_t FieldIterations = 2;
constexpr int32_t FieldWaitCycles = 3;

// The wait-cycles field is usable only in command mode.
void SetupFormCallback(KivHandle form, int32_t* event) {
    // Events other than 0 leave the form as it is. On event 0, property 7 of the wait field
    // becomes 1 if the command field reads non-zero and 0 if not.
    if (*event != 0) return;
    KIV(kivSetObjectInt)(form, FieldWaitCycles, 7, KIV(kivGetObjectInt)(form, FieldStartOnCommand, 0) != 0 ? 1 : 0);
}

}  // namespace

struct ProbeSavedModel {
    static constexpr char Signature[] = "{SIIII}";
    static constexpr const char* Names[] = {"Start", "Iterations", "NoAutoStart", "Appearance", "WaitCycles"};

    explicit ProbeSavedModel(BlockRecord* r) : record(r) {}

    void BindVariables(void* area) {
        ::BindVariables<Signature>(area, Names, Start, Iterations, NoAutoStart, Appearance, WaitCycles);
    }
    void CalcStep(void* /*extra*/) {
        // The settings are copied to the outputs again on each step, so a value changed by a load
        // or in the setup window shows from the next step on.
        Iterations.Set(tactcount);
        NoAutoStart.Set(noautostart);
        Appearance.Set(trParams);
        WaitCycles.Set(startCycles);
    }
    int32_t HandleEvent(uint32_t event, BlockRecord* /*r*/, void* extra, int32_t result) {
        // Saving and loading share this one list, so a setting added to it is both written and
        // read.
        const auto settings = TableCalcSetupSettings(tactcount, noautostart, trParams, trText, startCycles);
        switch (event) {
            case BLOCK_EVENT_SAVE_TEXT:
                WriteSetupText(settings.data(), settings.size());
                AfterSave(record);
                return result;
            case BLOCK_EVENT_LOAD_TEXT: {
                // The settings come first in the text. The pointer returned after reading them is
                // where the model copy is taken from, so these two calls cannot change places.
                const char* rest = ReadSetupText(settings.data(), settings.size(), static_cast<const char*>(extra));
                Z91_LoadModelCopy(record->block, rest);
                return result;
            }
            case BLOCK_EVENT_SETUP:
                return Setup();
            default:
                return result;
        }
    }

    int32_t Setup() {
        const KivHandle form = KIV(kivFORMCreate)(1, -1, -1, "probe");
        // Without a form nothing is changed, and the caller gets 0, the same answer as for a
        // cancelled window.
        if (form == 0) return 0;
        KIV(kivFORMAddTab)(form, 2, "calc");
        KIV(kivFORMAddEdit)(form, 2, FieldStartOnCommand, 3, "command", 80);
        KIV(kivSetObjectInt)(form, FieldStartOnCommand, 0, noautostart != 0 ? 1 : 0);
        KIV(kivFORMAddEdit)(form, 2, FieldWaitCycles, 776, "wait", 80);
        // A startCycles of 0 means no wait. The field then offers 20 while property 2 is 0, so
        // confirming unchanged stores 0 again. With startCycles 5 the field shows 5, property 2 is
        // 1, and 5 comes back.
        KIV(kivSetObjectInt)(form, FieldWaitCycles, 0, startCycles > 0 ? startCycles : 20);
        KIV(kivSetObjectInt)(form, FieldWaitCycles, 2, startCycles > 0 ? 1 : 0);
        KIV(kivFORMAddEdit)(form, 2, FieldIterations, 0, "iterations", 80);
        KIV(kivSetObjectInt)(form, FieldIterations, 0, tactcount);
        const int32_t ok = KIV(kivFORMShowModalServ)(form, SetupFormCallback);
        // The members change only when the window is confirmed. The values are read from the
        // form's objects, so this must happen before the form is deleted below.
        if (ok != 0) {
            noautostart = KIV(kivGetObjectInt)(form, FieldStartOnCommand, 0) != 0 ? 1 : 0;
            tactcount = KIV(kivGetObjectInt)(form, FieldIterations, 0);
            startCycles = KIV(kivGetObjectInt)(form, FieldWaitCycles, 2) != 0
                              ? KIV(kivGetObjectInt)(form, FieldWaitCycles, 0)
                              : 0;
        }
        KIV(kivDeleteObject)(form);
        return ok != 0 ? 1 : 0;
    }

    BlockRecord* record;
    SignalVariable Start;
    IntVariable Iterations;
    IntVariable NoAutoStart;
    IntVariable Appearance;
    IntVariable WaitCycles;
    int32_t tactcount = 1000;
    int32_t noautostart = 0;
    int32_t trParams = 0;
    DynStringVariable trText;
    int32_t startCycles = 20;
};

KIVBCPP_BLOCK_ENTRY_POINT(ProbeSavedModel)
