// Interface languages for plug-ins: the current language's name and the language-text modules.
// Texts handed out are lent: they live in the module until its next load, empty or delete.
#include <string>
#include <string_view>

#include "abi/HostMeanings.h"
#include "abi/HostServices.h"
#include "host/CallLog.h"
#include "host/HostObjects.h"
#include "host/LanguageModule.h"

using host::FindLanguageModule;
using host::LanguageModule;
using host::RecordCall;

namespace {

// Two steps: the entry is chosen by key, then the text in it by param. The single text uses the
// key of the last single load; every other param uses the control name set through
// SetLanguageModuleStr. Null if either step finds nothing.
const char* ModuleText(const LanguageModule& module, int32_t param) {
    const std::string& key = param == MODULE_PARAM_SINGLE_TEXT ? module.singleKey : module.control;
    const auto entry = module.entries.find(key);
    if (entry == module.entries.end()) return nullptr;
    const auto text = entry->second.find(param);
    return text != entry->second.end() ? text->second.c_str() : nullptr;
}

int32_t Load(int32_t handle, const char* file, const char* section, const char* key) {
    LanguageModule* module = FindLanguageModule(handle);
    if (module == nullptr) return 0;
    // Emptied before anything is looked up, so a failed load leaves no old texts behind, and
    // pointers lent earlier end here even then. The control name and usage are kept.
    module->entries.clear();
    module->singleKey.clear();
    const auto* texts = host::LoadLanguageSection(file, section);
    if (texts == nullptr) return 0;
    if (key == nullptr) {
        // The section is copied into the module, so emptying or reloading one module leaves the
        // loaded section and other modules as they were.
        module->entries = *texts;
        return 1;
    }
    const auto found = texts->find(key);
    if (found == texts->end()) return 0;
    // Remembered so that ModuleText can find the one entry without the caller naming it again;
    // after a group load it stays empty.
    module->singleKey = key;
    module->entries.emplace(found->first, found->second);
    return 1;
}

}  // namespace

extern "C" const char* kivGetUICurrentMod(const char* kind, int32_t flags) {
    RecordCall("kivGetUICurrentMod", kind, flags);
    static const char* const none = "";
    if (kind == nullptr || std::string_view(kind) != "Language") return none;
    return host::CurrentLanguage().c_str();
}

extern "C" int32_t kivUIMODCreate() {
    RecordCall("kivUIMODCreate");
    return host::CreateLanguageModule();
}

extern "C" int32_t kivUIMODLoadSingleObject(int32_t module, const char* file, const char* section, const char* key) {
    RecordCall("kivUIMODLoadSingleObject", module, file, section, key);
    // Load takes a null key as a request for the whole section, so it has to be refused here.
    if (key == nullptr) return 0;
    return Load(module, file, section, key);
}

extern "C" int32_t kivUIMODLoadGroup(int32_t module, const char* file, const char* group) {
    RecordCall("kivUIMODLoadGroup", module, file, group);
    return Load(module, file, group, nullptr);
}

extern "C" const char* kivUIMODGetParamString(int32_t module, int32_t item, int32_t param, const char* fallback) {
    RecordCall("kivUIMODGetParamString", module, item, param, fallback);
    const LanguageModule* found = FindLanguageModule(module);
    // A text that is not found comes back as null; the fallback is logged, not returned, so the
    // caller must be ready for null.
    return found != nullptr ? ModuleText(*found, param) : nullptr;
}

extern "C" const char* kivUIMODGetParamListString(int32_t module, int32_t item, int32_t param, const char* fallback) {
    RecordCall("kivUIMODGetParamListString", module, item, param, fallback);
    const LanguageModule* found = FindLanguageModule(module);
    return found != nullptr ? ModuleText(*found, param) : nullptr;
}

// Language modules as host objects: the host's object services (ServicesForms.cpp) fall back on
// these for a handle that is no window.
int32_t host::SetLanguageModuleInt(int32_t object, int32_t id, int32_t value) {
    LanguageModule* module = FindLanguageModule(object);
    // Answering 0 for a foreign handle or another id lets kivSetObjectInt go on to the object
    // registry.
    if (module == nullptr || id != MODULE_PROPERTY_USAGE) return 0;
    module->usage = value;
    return 1;
}

int32_t host::SetLanguageModuleStr(int32_t object, int32_t id, const char* text) {
    LanguageModule* module = FindLanguageModule(object);
    if (module == nullptr || id != MODULE_PROPERTY_CONTROL) return 0;
    // Selects the entry that later lookups read, and may be set before or after the load, since
    // ModuleText uses it only when asked.
    module->control = text != nullptr ? text : "";
    return 1;
}

extern "C" int32_t kivCommandObject(int32_t object, int32_t command) {
    RecordCall("kivCommandObject", object, command);
    LanguageModule* module = FindLanguageModule(object);
    if (module == nullptr) return host::ObjectRegistry::Instance().Command(object, command) ? 1 : 0;
    if (command != OBJECT_COMMAND_EMPTY) return 0;
    // Ends the texts lent from this module but keeps the module itself, with its control name and
    // usage, ready for another load.
    module->entries.clear();
    module->singleKey.clear();
    return 1;
}
