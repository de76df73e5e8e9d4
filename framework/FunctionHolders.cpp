/*
 * Tracks what each holder has registered with the host and undoes it exactly once, and builds and
 * destroys the five global holders in static storage. The state fields decide whether a host
 * service is called, so releasing twice is harmless. The globals array is both the lookup table
 * and the record of which holders are alive.
 */
#include "framework/FunctionHolders.h"

#include <new>

#include "framework/ServiceTable.h"

kivbcppFunction::~kivbcppFunction() {
    ReleaseAll();
}

void kivbcppFunction::ReleaseProvider() {
    // Only state 2 has a registration to withdraw; falling back to 1 keeps the id usable.
    if (providerState == 2) {
        KIV(kivUnregisterFuncProvider)(id);
        providerState = 1;
    }
}

void kivbcppFunction::ReleaseSubscription() {
    if (subscribed != 0) {
        KIV(kivUnsubscribeFromFuncProvider)(id);
        subscribed = 0;
    }
}

void kivbcppFunction::ReleaseAll() {
    ReleaseProvider();
    ReleaseSubscription();
}

void kivbcppFunction::Assign(const kivbcppFunction& global) {
    // The release comes first because the host services are given the old id, which the next line
    // overwrites.
    ReleaseAll();
    id = global.id;
    providerState = 1;
}

#define KIVBCPP_DEFINE_HOLDER(cls) cls::~cls() = default;
KIVBCPP_DEFINE_HOLDER(kivbcppFunction0G)
KIVBCPP_DEFINE_HOLDER(kivbcppFunction1G)
KIVBCPP_DEFINE_HOLDER(kivbcppFunction2G)
KIVBCPP_DEFINE_HOLDER(kivbcppFunction3G)
KIVBCPP_DEFINE_HOLDER(kivbcppFunction4G)
KIVBCPP_DEFINE_HOLDER(kivbcppFunction0L)
KIVBCPP_DEFINE_HOLDER(kivbcppFunction1L)
KIVBCPP_DEFINE_HOLDER(kivbcppFunction2L)
KIVBCPP_DEFINE_HOLDER(kivbcppFunction3L)
KIVBCPP_DEFINE_HOLDER(kivbcppFunction4L)
#undef KIVBCPP_DEFINE_HOLDER

namespace {

// The global holders live in storage of their own so that the start-up decides when they are
// built and torn down (before the attach, after the detach), not the order of static constructors.
template <class T>
struct HolderStorage {
    alignas(T) unsigned char bytes[sizeof(T)];
};
HolderStorage<kivbcppFunction0G> storage0;
HolderStorage<kivbcppFunction1G> storage1;
HolderStorage<kivbcppFunction2G> storage2;
HolderStorage<kivbcppFunction3G> storage3;
HolderStorage<kivbcppFunction4G> storage4;
kivbcppFunction* globals[CrossBlockFunctionCount] = {};

}  // namespace

kivbcppFunction* GlobalFunction(int n) {
    return n >= 0 && n < CrossBlockFunctionCount ? globals[n] : nullptr;
}

void InitGlobalFunctions() {
    // A repeated call must not construct over live holders, which would lose their registrations.
    if (globals[0] != nullptr) return;
    globals[0] = new (storage0.bytes) kivbcppFunction0G();
    globals[1] = new (storage1.bytes) kivbcppFunction1G();
    globals[2] = new (storage2.bytes) kivbcppFunction2G();
    globals[3] = new (storage3.bytes) kivbcppFunction3G();
    globals[4] = new (storage4.bytes) kivbcppFunction4G();
}

void DestroyGlobalFunctions() {
    for (int n = CrossBlockFunctionCount - 1; n >= 0; --n) {
        if (globals[n] != nullptr) {
            // The storage is static, so the holder is destroyed in place and never deleted; the
            // virtual destructor reaches the derived class.
            globals[n]->~kivbcppFunction();
            globals[n] = nullptr;
        }
    }
}
