#include "framework/ServiceTable.h"

#include "platform/Module.h"

const char* const ServiceNames[NewerServiceCount] = {
#define KIV_SERVICE(name) #name,
#include "abi/ServiceNames.def"
#undef KIV_SERVICE
};

void* ServiceTable[BoundServiceCount] = {};
bool AllServicesBound = false;

bool BindServices() {
    platform::ModuleHandle host = platform::GetModuleHandleA(nullptr);
    bool all = true;
    // Keep going past a missing name: every service the host does offer stays usable.
    for (int k = 0; k < BoundServiceCount; ++k) {
        ServiceTable[k] = platform::GetProcAddress(host, ServiceNames[k]);
        all = ServiceTable[k] != nullptr && all;
    }
    return all;
}
