// The probe as a calculator: it carries the per-block function holders and answers cross-block
// function calls with the number of the function that was called.
#include "tests/plugins/ProbeModel.h"

struct ProbeCalculatorModel : ProbeModel {
    explicit ProbeCalculatorModel(BlockRecord* r) : ProbeModel(r) {
        f0.Assign(*GlobalFunction(0));
        f1.Assign(*GlobalFunction(1));
        f2.Assign(*GlobalFunction(2));
        f3.Assign(*GlobalFunction(3));
        f4.Assign(*GlobalFunction(4));
        text.Assign("");
    }
    void CalcStep(void* extra) {
        ProbeModel::CalcStep(extra);
        const int32_t* queue = KIV(kivRegisterGlobalIntVar)(QueueCommandName);
        if (queue == nullptr || *queue == 0) return;
        KIV(kivExecuteCommand)(9, 1, "probe", "$KIV$\\probe.mdl");
        KIV(kivSetHintText)("probe hint");
        // What the host told it: the current language and system integer 2.
        char* shown = KIV(kivDynStrCat)("language ", KIV(kivGetUICurrentMod)("Language", 0), 0);
        char* number = KIV(kivItoA)(KIV(kivGetSystemInt)(2), 10, 0);
        KIV(kivAddToDynStr)(&shown, ", system 2 = ", 1);
        KIV(kivAddToDynStr)(&shown, number, 1);
        KIV(kivMessageBox)(shown, nullptr, 0);
        KIV(kivFree)(number);
        KIV(kivFree)(shown);
    }
    int32_t HandleFunctionCall(int n, void* /*data*/, int32_t /*result*/) {
        ThrowOnRequest();
        return 100 + n;
    }

    kivbcppFunction0L f0;
    kivbcppFunction1L f1;
    kivbcppFunction2L f2;
    kivbcppFunction3L f3;
    kivbcppFunction4L f4;
    DynStringVariable text;  // holds host memory for the block's lifetime
};

PROBE_EXPORTS(ProbeCalculatorModel)
