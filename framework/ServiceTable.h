// The plug-in's view of the host: one slot per service name, filled once at load by BindServices.
// Call a service as KIV(kivAllocate)(size); the slot's type comes from abi/HostServices.h, so a
// service without a declared signature cannot be called by mistake.
#pragma once

#include "abi/HostServices.h"
#include "framework/Generation.h"

enum ServiceIndex : int {
#define KIV_SERVICE(name) Svc_##name,
#include "abi/ServiceNames.def"
#undef KIV_SERVICE
    ServiceIndexEnd
};
static_assert(ServiceIndexEnd == NewerServiceCount);

extern const char* const ServiceNames[NewerServiceCount];
extern void* ServiceTable[BoundServiceCount];
// True after a binding in which every name of the generation was found.
extern bool AllServicesBound;

// Looks up every name of the generation's list in the host executable, in order, without stopping
// at a missing one; true when every slot was filled.
bool BindServices();

template <int Index>
inline void* ServiceSlot() {
    static_assert(Index < BoundServiceCount, "this generation does not bind that service");
    return ServiceTable[Index];
}

#define KIV(name) (reinterpret_cast<decltype(&::name)>(::ServiceSlot<::Svc_##name>()))
