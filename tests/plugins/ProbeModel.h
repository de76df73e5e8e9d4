// A minimal model for exercising the framework through the host before the real models exist.
// Its step divides by zero on purpose: the older skeleton must absorb that without a trap. On
// request it throws, which the skeleton must keep from the host.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>

#include "framework/BlockVariables.h"
#include "framework/EntryPoint.h"
#include "framework/FunctionHolders.h"
#include "framework/HugeDouble.h"
#include "framework/ServiceTable.h"
#include "framework/Startup.h"
#include "platform/Loader.h"
#include "tests/plugins/ProbeState.h"

struct ProbeModel {
    static constexpr char Signature[] = "{SSDDMD}";
    static constexpr const char* Names[] = {"Start", "Ready", "Numerator", "Quotient", "Table"};

    explicit ProbeModel(BlockRecord* r) : record(r) { ThrowOnRequest(); }

    static void ThrowOnRequest() {
        const int32_t* toss = KIV(kivRegisterGlobalIntVar)(ThrowInModelName);
        if (toss != nullptr && *toss != 0) throw std::runtime_error("probe asked to throw");
    }

    static void* operator new(std::size_t size, const std::nothrow_t& tag) noexcept {
        int32_t* fail = KIV(kivRegisterGlobalIntVar)(FailModelAllocationName);
        if (fail != nullptr && *fail != 0) return nullptr;
        return ::operator new(size, tag);
    }
    static void operator delete(void* p) noexcept { ::operator delete(p); }
    // Frees the object of a constructor that throws.
    static void operator delete(void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }

    void BindVariables(void* area) {
        ::BindVariables<Signature>(area, Names, Start, Ready, Numerator, Quotient, Table);
    }

    void CalcStep(void* /*extra*/) {
        volatile double zero = 0.0;
        const double n = Numerator.Get();
        // n / 0 raises divide-by-zero (or invalid for 0 / 0).
        Quotient.Set(n / zero);
        Table.Resize(1, 1, 0);
        Table.Element(0, 0) = n;
        ++steps;
        ThrowOnRequest();
    }

    BlockRecord* record;
    SignalVariable Start;
    SignalVariable Ready;
    DoubleVariable Numerator;
    DoubleVariable Quotient;
    DoubleMatrixVariable Table;
    int32_t steps = 0;
};

// A dynamic static initialiser of the plug-in's own: it must run before the attach binds.
inline const int32_t BoundDuringStaticInit = AllServicesBound ? 1 : 0;

inline ProbeState ReadProbeState() {
    ProbeState state{};
    state.boundDuringStaticInit = BoundDuringStaticInit;
    state.allServicesBound = AllServicesBound ? 1 : 0;
    state.boundSlots = BoundServiceCount;
    for (void* slot : ServiceTable) state.nullSlots += slot == nullptr ? 1 : 0;
    state.hugeDouble = HugeDouble;
    for (int n = 0; n < CrossBlockFunctionCount; ++n)
        state.holderIds[n] = GlobalFunction(n) != nullptr ? GlobalFunction(n)->id : 0;
    return state;
}

#define PROBE_EXPORTS(Model)                                               \
    KIVBCPP_BLOCK_ENTRY_POINT(Model)                                       \
    KIVBCPP_EXPORT void testReadProbeState(ProbeState* out) {              \
        *out = ReadProbeState();                                           \
    }                                                                      \
    KIVBCPP_EXPORT int32_t testAttachAgain() {                             \
        return AttachHook(nullptr, platform::DLL_PROCESS_ATTACH, nullptr); \
    }
