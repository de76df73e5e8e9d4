// Headless setup windows: fields and values are kept per window, and showing a window plays the
// scripted user actions through the window's handler.
#include "host/ServicesForms.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "abi/HostMeanings.h"
#include "abi/HostServices.h"
#include "host/CallLog.h"
#include "host/HostObjects.h"
#include "host/LanguageModule.h"

using host::RecordCall;

namespace host {

namespace {

// A handler that posts a command for every command it gets would never let the window close.
constexpr int MaxCommandsPerAction = 1000;

// What a window holds while it runs. Values are keyed by id and property and kept as text even for
// numbers; posted holds commands waiting for the handler, oldest first. A deleted window keeps its
// entry, so its values can still be read.
struct FormState {
    std::map<std::pair<int32_t, int32_t>, std::string> values;
    std::deque<int32_t> posted;
    bool deleted = false;
};

// A window lives in two places under one handle: its description in records, its values and queue
// in states. The script is shared by all windows, each taking its actions from the front.
struct FormsState {
    std::vector<FormRecord> records;
    std::map<KivHandle, FormState> states;
    std::deque<FormAction> script;
    bool editMode = false;
    bool refuseCreation = false;
};

FormsState& State() {
    static FormsState forms;
    return forms;
}

// Finds deleted windows too, so callers that need a live one ask FindLive first. The pointer goes
// into a vector: creating another window may move the records and leave it dangling.
FormRecord* FindRecord(KivHandle form) {
    for (FormRecord& record : State().records)
        if (record.handle == form) return &record;
    return nullptr;
}

// Null for a deleted window as well as for an unknown handle, which is how the object services
// tell a window from other objects. Unlike a record's pointer, this one survives the creation of
// other windows, as map entries do not move.
FormState* FindLive(KivHandle form) {
    const auto found = State().states.find(form);
    return found != State().states.end() && !found->second.deleted ? &found->second : nullptr;
}

// Text without a leading number gives 0, "12abc" gives 12, and anything outside 32 bits stops at
// the nearest limit: "3000000000" becomes 2147483647.
int32_t ToInt32(const std::string& text) {
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// A number field holds its value inside the minimum and maximum set for it, as a real window's
// field does whatever is typed or set into it, and whichever comes first, the value or its limits.
void SetProperty(FormState& state, int32_t id, int32_t property, std::string text) {
    state.values[{id, property}] = std::move(text);
    if (property != FORM_PROPERTY_VALUE && property != FORM_PROPERTY_MINIMUM && property != FORM_PROPERTY_MAXIMUM)
        return;
    // All three are looked up after the store, so a new limit corrects an old value just as a new
    // value obeys old limits. With limits 1 and 100, setting "150" stores "100"; raising the
    // maximum later does not bring 150 back.
    const auto value = state.values.find({id, FORM_PROPERTY_VALUE});
    const auto minimum = state.values.find({id, FORM_PROPERTY_MINIMUM});
    const auto maximum = state.values.find({id, FORM_PROPERTY_MAXIMUM});
    if (value == state.values.end() || (minimum == state.values.end() && maximum == state.values.end())) return;
    int32_t number = ToInt32(value->second);
    if (maximum != state.values.end()) number = std::min(number, ToInt32(maximum->second));
    // The minimum is applied last, so it wins if the limits cross: minimum 10 and maximum 5 give
    // 10.
    if (minimum != state.values.end()) number = std::max(number, ToInt32(minimum->second));
    value->second = std::to_string(number);
}

// Runs the handler for one event, then for the commands posted to the window. Commands the handler
// posts meanwhile join the same queue and are served in this loop up to the limit; the rest wait
// for the next delivery. Without a handler the queue is left untouched.
void Deliver(KivHandle form, KivFormHandler handler, int32_t event) {
    if (handler == nullptr) return;
    int32_t number = event;
    handler(form, &number);
    for (int delivered = 0; delivered < MaxCommandsPerAction; ++delivered) {
        // Looked up again each round, since the handler may have deleted the window in the call
        // before.
        FormState* state = FindLive(form);
        if (state == nullptr || state->posted.empty()) return;
        number = state->posted.front();
        // Taken off before the call: the handler may delete the window, which empties the queue,
        // and a later pop would then find nothing to remove.
        state->posted.pop_front();
        handler(form, &number);
    }
}

// Reads "12" as id 12, property 0, and "12.3" as id 12, property 3. "12.", ".3" and "12x" are
// refused, and the outputs are written only on success.
bool ParseId(const std::string& text, int32_t& id, int32_t& property) {
    char* end = nullptr;
    const long parsedId = std::strtol(text.c_str(), &end, 10);
    long parsedProperty = 0;
    if (end == text.c_str()) return false;
    if (*end == '.') {
        const char* start = end + 1;
        parsedProperty = std::strtol(start, &end, 10);
        if (end == start) return false;
    }
    if (*end != '\0' || parsedId < INT32_MIN || parsedId > INT32_MAX || parsedProperty < 0 || parsedProperty > 1000)
        return false;
    id = static_cast<int32_t>(parsedId);
    property = static_cast<int32_t>(parsedProperty);
    return true;
}

}  // namespace

// Replaces whatever was left of an earlier script instead of adding to it.
void ScriptFormActions(std::vector<FormAction> actions) {
    State().script.assign(actions.begin(), actions.end());
}

bool ParseFormAction(const std::string& line, FormAction& action, std::string& error) {
    const std::size_t space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    // Starts from a clean action, so nothing from an earlier line carries over. A line refused
    // further on may still leave an id or text here with the kind at Ok, so the action counts only
    // when the result is true.
    action = FormAction{};
    if (verb == "ok" || verb == "cancel") {
        if (!rest.empty()) {
            error = "\"" + verb + "\" takes nothing after it";
            return false;
        }
        action.kind = verb == "ok" ? FormAction::Ok : FormAction::Cancel;
        return true;
    }
    if (verb == "event") {
        int32_t property = 0;
        // ParseId would accept "7.0", so the dot is looked for separately: an event has no
        // property.
        if (!ParseId(rest, action.value, property) || rest.find('.') != std::string::npos) {
            error = "\"event\" takes an event number";
            return false;
        }
        action.kind = FormAction::Event;
        return true;
    }
    if (verb == "set" || verb == "int") {
        // Splits at the first " = ", so the value may contain another: "set 12.3 = a = b" gives
        // the text "a = b". An empty value is accepted for "set" but not for "int".
        const std::size_t equals = rest.find(" = ");
        if (equals == std::string::npos || !ParseId(rest.substr(0, equals), action.id, action.property)) {
            error = "\"" + verb + "\" takes ID or ID.PROPERTY, \" = \" and the value";
            return false;
        }
        action.text = rest.substr(equals + 3);
        if (verb == "int") {
            char* end = nullptr;
            errno = 0;
            const long long value = std::strtoll(action.text.c_str(), &end, 10);
            // The end check refuses "5x", errno catches numbers too large even for 64 bits, and
            // the range check those too large for 32.
            if (action.text.empty() || *end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX) {
                error = "\"int\" takes a 32-bit integer value";
                return false;
            }
            action.value = static_cast<int32_t>(value);
            action.kind = FormAction::SetInt;
        } else {
            action.kind = FormAction::SetText;
        }
        return true;
    }
    error = "an action is \"set\", \"int\", \"event\", \"ok\" or \"cancel\"";
    return false;
}

const std::vector<FormRecord>& Forms() {
    return State().records;
}

// Reads states directly and not through FindLive, so deleted windows answer too. An unknown window
// or a value never set gives an empty text, which FormInt turns into 0.
std::string FormText(KivHandle form, int32_t id, int32_t property) {
    const auto state = State().states.find(form);
    if (state == State().states.end()) return {};
    const auto value = state->second.values.find({id, property});
    return value != state->second.values.end() ? value->second : std::string();
}

int32_t FormInt(KivHandle form, int32_t id, int32_t property) {
    return ToInt32(FormText(form, id, property));
}

// Edit mode describes the system and not a window, so it outlasts the reset. Handles start again
// from FirstForm afterwards: one kept from before may then name a new window.
void ClearForms() {
    const bool editMode = State().editMode;
    State() = FormsState{};
    State().editMode = editMode;
}

void RefuseFormCreation(bool refuse) {
    State().refuseCreation = refuse;
}

void SetEditMode(bool on) {
    State().editMode = on;
}

bool EditMode() {
    return State().editMode;
}

}  // namespace host

extern "C" KivHandle kivFORMCreate(int32_t kind, int32_t x, int32_t y, const char* title) {
    RecordCall("kivFORMCreate", kind, x, y, title);
    auto& state = host::State();
    if (state.refuseCreation) return 0;
    // Deleted windows stay in records, so the count keeps growing and no handle is reused before
    // ClearForms; the third window gets 0x30000003.
    const KivHandle handle = host::FirstForm + static_cast<KivHandle>(state.records.size());
    state.records.push_back({handle, title != nullptr ? title : "", {}, {}, false, false});
    // Creates the empty state that makes the handle live; without it the other services would not
    // take it for a window.
    state.states[handle];
    return handle;
}

extern "C" int32_t kivFORMHelpButton(KivHandle form, int32_t kind, const char* file, const char* topic) {
    RecordCall("kivFORMHelpButton", form, kind, file, topic);
    return host::FindLive(form) != nullptr ? 1 : 0;
}

extern "C" int32_t kivFORMAddTab(KivHandle form, int32_t tab, const char* caption) {
    RecordCall("kivFORMAddTab", form, tab, caption);
    // The live check comes first because FindRecord would also return a deleted window, which must
    // not gain tabs.
    host::FormRecord* record = host::FindLive(form) != nullptr ? host::FindRecord(form) : nullptr;
    if (record == nullptr) return 0;
    record->tabs.emplace_back(tab, caption != nullptr ? caption : "");
    return 1;
}

extern "C" int32_t kivFORMAddEdit(KivHandle form, int32_t tab, int32_t id, int32_t kind, const char* caption,
                                  int32_t width) {
    RecordCall("kivFORMAddEdit", form, tab, id, kind, caption, width);
    host::FormRecord* record = host::FindLive(form) != nullptr ? host::FindRecord(form) : nullptr;
    if (record == nullptr) return 0;
    record->fields.push_back({tab, id, kind, caption != nullptr ? caption : "", width});
    return 1;
}

extern "C" int32_t kivSetObjectStr(KivHandle object, int32_t id, int32_t property, const char* text) {
    RecordCall("kivSetObjectStr", object, id, property, text);
    host::FormState* state = host::FindLive(object);
    // A handle that is no live window may be a language module, which takes the id and text but
    // not the property.
    if (state == nullptr) return host::SetLanguageModuleStr(object, id, text);
    host::SetProperty(*state, id, property, text != nullptr ? text : "");
    return 1;
}

extern "C" int32_t kivSetObjectInt(KivHandle object, int32_t id, int32_t property, int32_t value) {
    RecordCall("kivSetObjectInt", object, id, property, value);
    host::FormState* state = host::FindLive(object);
    if (state == nullptr) {
        // A 0 here means either no such module or an id it does not take; the object registry is
        // asked in both cases.
        if (host::SetLanguageModuleInt(object, id, value) != 0) return 1;
        return host::ObjectRegistry::Instance().SetInt(object, id, property, value) ? 1 : 0;
    }
    host::SetProperty(*state, id, property, std::to_string(value));
    return 1;
}

extern "C" const char* kivGetObjectStr(KivHandle object, int32_t id, int32_t property) {
    RecordCall("kivGetObjectStr", object, id, property);
    host::FormState* state = host::FindLive(object);
    if (state == nullptr) return "";
    // The map's strings stay put until the value is set again, as the lent text promises.
    return state->values[{id, property}].c_str();
}

extern "C" int32_t kivGetObjectInt(KivHandle object, int32_t id, int32_t property) {
    RecordCall("kivGetObjectInt", object, id, property);
    return host::FindLive(object) != nullptr ? host::FormInt(object, id, property) : 0;
}

// Queues the command without calling the handler; Deliver hands it over once the current handler
// call returns, or at the next event. Only the command number reaches the handler, while the
// arguments go to the log.
extern "C" int32_t kivCommandObjectEx(KivHandle object, int32_t command, int32_t arg1, int32_t arg2) {
    RecordCall("kivCommandObjectEx", object, command, arg1, arg2);
    host::FormState* state = host::FindLive(object);
    if (state == nullptr) return 0;
    state->posted.push_back(command);
    return 1;
}

// Plays the script until Ok, Cancel, the end of the script or the deletion of the window. With
// "set 5 = 7" then "ok", the handler gets one value-changed event for opening and one for the set,
// and the result is 1. Cancel gives 0, as does a handle that is no live window.
extern "C" int32_t kivFORMShowModalServ(KivHandle form, KivFormHandler handler) {
    RecordCall("kivFORMShowModalServ", form, reinterpret_cast<const void*>(handler));
    host::FormRecord* record = host::FindLive(form) != nullptr ? host::FindRecord(form) : nullptr;
    if (record == nullptr) return 0;
    record->shown = true;
    host::Deliver(form, handler, FORM_EVENT_VALUE_CHANGED);  // the window opens
    auto& script = host::State().script;
    bool confirmed = true;
    while (!script.empty() && host::FindLive(form) != nullptr) {
        // Copied and removed before any handler runs, because a handler may show a window of its
        // own, which takes its actions from the same script.
        const host::FormAction action = script.front();
        script.pop_front();
        if (action.kind == host::FormAction::Ok || action.kind == host::FormAction::Cancel) {
            confirmed = action.kind == host::FormAction::Ok;
            break;
        }
        if (action.kind == host::FormAction::Event) {
            host::Deliver(form, handler, action.value);
            continue;
        }
        // Stored before the event goes out, so the handler already reads the new value, held
        // within its limits.
        host::SetProperty(*host::FindLive(form), action.id, action.property,
                          action.kind == host::FormAction::SetInt ? std::to_string(action.value) : action.text);
        host::Deliver(form, handler, FORM_EVENT_VALUE_CHANGED);
    }
    record = host::FindRecord(form);  // the handler may have created windows meanwhile
    record->confirmed = confirmed;
    return confirmed ? 1 : 0;
}

extern "C" int32_t kivDeleteObject(KivHandle object) {
    RecordCall("kivDeleteObject", object);
    host::FormState* state = host::FindLive(object);
    if (state == nullptr)
        return host::DeleteLanguageModule(object) || host::ObjectRegistry::Instance().Delete(object) ? 1 : 0;
    // Marked and not erased, so tests can still read the values and text lent earlier stays valid.
    // A second delete no longer finds a window and goes to the other kinds of object.
    state->deleted = true;
    state->posted.clear();
    return 1;
}
