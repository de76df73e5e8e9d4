/*
 * Runs the plug-in's load and unload steps: on attach it binds the host's services, then fetches
 * the no-value marker and, for a calculator, registers the cross-block function ids.
 * LibraryStartup wraps AttachHook so that the global holders exist before the ids are stored and
 * outlast the hook on detach.
 */
#include "framework/Startup.h"

#include <cstddef>
#include <cstring>

#include "framework/FunctionHolders.h"
#include "framework/HugeDouble.h"
#include "framework/ServiceTable.h"
#include "platform/Loader.h"

double HugeDouble = HugeDoubleBeforeAttach;

int32_t AttachHook(void* /*instance*/, uint32_t reason, void* /*reserved*/) {
    if (reason != platform::DLL_PROCESS_ATTACH) return 1;
    AllServicesBound = BindServices();
    if (AllServicesBound) {
        KIV(kivGetHugeDouble)(&HugeDouble);
        if constexpr (CalculatorPlugin) {
            for (int n = 0; n < CrossBlockFunctionCount; ++n)
                GlobalFunction(n)->id = KIV(kivRegisterFunction)(CrossBlockFunctionNames[n]);
        }
    } else {
        // An unbound plug-in computes nothing; it holds the 0.0 that the host's checks expect.
        HugeDouble = 0.0;
        // BindServices keeps the slots it did find, so this service may be available even though
        // the binding failed.
        if (ServiceTable[Svc_kivIncompatibleDll] != nullptr) KIV(kivIncompatibleDll)();
    }
    return 1;
}

int32_t ResetValueByKind(void* record) {
    // The caller's record need not be aligned.
    auto* bytes = static_cast<unsigned char*>(record);
    int32_t kind = 0;
    std::memcpy(&kind, bytes + offsetof(KindValueRecord, kind), sizeof kind);
    const double value = kind == 4 ? 0.0 : HugeDouble;
    std::memcpy(bytes + offsetof(KindValueRecord, value), &value, sizeof value);
    return 1;
}

extern "C" int32_t LibraryStartup(void* instance, uint32_t reason, void* reserved) {
    // AttachHook dereferences GlobalFunction(n) without a null test, so the holders must be built
    // first.
    if (reason == platform::DLL_PROCESS_ATTACH && CalculatorPlugin) InitGlobalFunctions();
    const int32_t result = AttachHook(instance, reason, reserved);
    if (reason == platform::DLL_PROCESS_DETACH && CalculatorPlugin) DestroyGlobalFunctions();
    return result;
}
