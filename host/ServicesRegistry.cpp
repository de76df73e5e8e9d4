// Start-up services: the no-value double, registrations that are the same for the whole process,
// and the incompatibility report of a plug-in that could not bind.
#include "abi/HostServices.h"
#include "host/CallLog.h"
#include "host/Host.h"

using host::Host;
using host::RecordCall;

// Records each start-up call, then hands it to the one Host instance, which keeps the
// registrations. Null pointers are stopped here and never reach the Host: the calls that return a
// number answer 0, and kivRegisterGlobalIntVar answers null. The two calls that undo a
// registration are recorded and change nothing.
extern "C" int32_t kivGetHugeDouble(double* out) {
    RecordCall("kivGetHugeDouble", static_cast<const void*>(out));
    // Checked after recording, so a refused call still shows in the log.
    if (out == nullptr) return 0;
    *out = Host::Instance().HugeDouble();
    return 1;
}

extern "C" int32_t kivIncompatibleDll() {
    RecordCall("kivIncompatibleDll");
    Host::Instance().NoteIncompatibleDll();
    return 1;
}

extern "C" int32_t kivRegisterFunction(const char* name) {
    RecordCall("kivRegisterFunction", name);
    return name != nullptr ? Host::Instance().RegisterFunction(name) : 0;
}

extern "C" int32_t kivRegisterUserNameSet(const char* name) {
    RecordCall("kivRegisterUserNameSet", name);
    return name != nullptr ? Host::Instance().RegisterUserNameSet(name) : 0;
}

// Only the name is checked here; the set id goes to the Host as given.
extern "C" int32_t kivRegisterUserName(int32_t nameSetId, const char* name) {
    RecordCall("kivRegisterUserName", nameSetId, name);
    return name != nullptr ? Host::Instance().RegisterUserName(nameSetId, name) : 0;
}

extern "C" int32_t* kivRegisterGlobalIntVar(const char* name) {
    RecordCall("kivRegisterGlobalIntVar", name);
    return name != nullptr ? Host::Instance().RegisterGlobalInt(name) : nullptr;
}

// Answers 1 for any id, registered or not, and the Host keeps the function.
extern "C" int32_t kivUnregisterFuncProvider(int32_t functionId) {
    RecordCall("kivUnregisterFuncProvider", functionId);
    return 1;
}

extern "C" int32_t kivUnsubscribeFromFuncProvider(int32_t functionId) {
    RecordCall("kivUnsubscribeFromFuncProvider", functionId);
    return 1;
}
