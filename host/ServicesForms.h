// The host's setup windows, headless: a window keeps its fields' values by id and property, and
// showing it plays the user's actions from a script that a test or a diagram gives, instead of
// waiting for a person. Without a script the user confirms at once.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "abi/BlockAbi.h"

namespace host {

// Handles of host objects other than blocks, in their own ranges so that none is taken for another.
constexpr KivHandle FirstForm = 0x30000001;

struct FormAction {
    enum Kind { SetText, SetInt, Event, Ok, Cancel };
    Kind kind = Ok;
    int32_t id = 0;
    int32_t property = 0;
    std::string text;
    int32_t value = 0;  // the number for SetInt, the event number for Event
};

// Each window shown takes the actions up to and including its Ok or Cancel; what is left serves
// the next window. A window whose actions run out is confirmed.
void ScriptFormActions(std::vector<FormAction> actions);
// Parses "set ID[.PROPERTY] = TEXT", "int ID[.PROPERTY] = N", "event N", "ok", "cancel"; false
// with the reason in error for anything else.
bool ParseFormAction(const std::string& line, FormAction& action, std::string& error);

struct FieldRecord {
    int32_t tab;
    int32_t id;
    int32_t kind;
    std::string caption;
    int32_t width;
};

struct FormRecord {
    KivHandle handle = 0;
    std::string title;
    std::vector<std::pair<int32_t, std::string>> tabs;
    std::vector<FieldRecord> fields;
    bool shown = false;
    bool confirmed = false;
};
// Every window created since the last ClearForms, deleted or not.
const std::vector<FormRecord>& Forms();
// The value a window holds now (deleted windows keep theirs for the test to read).
std::string FormText(KivHandle form, int32_t id, int32_t property);
int32_t FormInt(KivHandle form, int32_t id, int32_t property);
void ClearForms();
// While set, kivFORMCreate answers 0, as a host that cannot make the window; ClearForms clears it.
void RefuseFormCreation(bool refuse);

void SetEditMode(bool on);
bool EditMode();

}  // namespace host
