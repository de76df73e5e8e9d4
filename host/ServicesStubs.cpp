// Every host service exists, so that any plug-in binds. A service the host implements defines
// the name strongly elsewhere; the weak stub here then drops out at link time. Stubs take no
// arguments (the caller's arguments are simply ignored), record that they ran and answer 0.
#include <cstdint>

#include "host/CallLog.h"

#define KIV_SERVICE(name)                                   \
    extern "C" __attribute__((weak, used)) int32_t name() { \
        host::CallLog::Instance().AddStub(#name);           \
        return 0;                                           \
    }
#include "abi/ServiceNames.def"
#undef KIV_SERVICE
