// Numbers whose meaning is the host's: system integers and paths, message-box flags, the
// properties, events and commands of setup windows, host objects and language modules, and the
// standard icons. Each is named once, here, for the host, the plug-ins and the tests alike.
#pragma once

#include <cstdint>

extern "C" {

// ---- System integers (kivGetSystemInt, kivSetSystemInt) --------------------------------------
enum : int32_t {
    SYSTEM_INT_STATE = 2,        // what the host is doing with the system (SYSTEM_STATE_*)
    SYSTEM_INT_STORE_KIND = 14,  // the kind of save or load under way (STORE_KIND_*)
};

// Values of SYSTEM_INT_STATE.
enum : int32_t {
    SYSTEM_STATE_MODEL_REWRITTEN = 1,  // a tool request rewrote a block's model
    // A block loads its saved text: the calculators then read their saved model copies.
    SYSTEM_STATE_LOADING_BLOCK = 9,
    SYSTEM_STATE_SAVING = 10,  // a block writes its saved text
    // The blocks of a system the host opened from a file load theirs: the calculators then send
    // their functions on.
    SYSTEM_STATE_LOADED_SYSTEM = 11,
};

// Values of SYSTEM_INT_STORE_KIND: the two that carry a block's model copy, the second of which
// wants no rebuild after loading it.
enum : int32_t {
    STORE_KIND_WITH_MODEL_COPY = 4,
    STORE_KIND_MODEL_COPY_NO_REBUILD = 6,
};

// ---- System paths (kivGetSystemPath) ---------------------------------------------------------
enum : int32_t {
    SYSTEM_PATH_HELP = 14,  // the folder of the help files
};

// ---- Message boxes (kivMessageBox, kivBlockMessageBox) ---------------------------------------
enum : int32_t {
    MESSAGE_BOX_ERROR = 0x10,
    MESSAGE_BOX_WARNING = 0x30,
    MESSAGE_BOX_INFORMATION = 0x40,
};
// What a message box answers when the user confirms it.
enum : int32_t { MESSAGE_BOX_ANSWER_OK = 1 };

// ---- Setup windows (kivFORM*, kivSetObject*, kivGetObject*) ----------------------------------
// Properties of a window's field.
enum : int32_t {
    FORM_PROPERTY_VALUE = 0,  // a number, a check state or a text
    FORM_PROPERTY_ITEMS = 1,  // a list field's items, one a line
    FORM_PROPERTY_CHECK = 2,
    FORM_PROPERTY_LIMITS_ON = 3,  // 1: a number field keeps to its minimum and maximum
    FORM_PROPERTY_MINIMUM = 4,
    FORM_PROPERTY_MAXIMUM = 5,
    FORM_PROPERTY_HEIGHT = 6,
    FORM_PROPERTY_ENABLED = 7,
    FORM_PROPERTY_MULTI_LINE = 8,
    FORM_PROPERTY_WRAP = 9,
};
// The event a window's handler gets when the user changed a value.
enum : int32_t { FORM_EVENT_VALUE_CHANGED = 0 };

// ---- Host objects (kivCommandObject) ---------------------------------------------------------
enum : int32_t {
    OBJECT_COMMAND_EMPTY = 3,  // a block list or a language module forgets what it holds
};

// ---- Language modules (kivUIMOD*, kivSetObjectInt, kivSetObjectStr) --------------------------
enum : int32_t {
    MODULE_PROPERTY_CONTROL = 1,  // string property: the control of the loaded group to read
    MODULE_PROPERTY_USAGE = 12,   // integer property: what the next single text is for
};
// Values of MODULE_PROPERTY_USAGE.
enum : int32_t {
    MODULE_USAGE_MESSAGE_BOX = 1,
    MODULE_USAGE_HINT = 3,
};
// Parameters of kivUIMODGetParamString and kivUIMODGetParamListString.
enum : int32_t {
    MODULE_PARAM_SINGLE_TEXT = -1,  // the text of a single-message load
    MODULE_PARAM_CAPTION = 1,
    MODULE_PARAM_ITEM_LIST = 7,
};

// ---- Standard icons (kivXGGetStdIconSize, kivXGDrawStdIcon) ----------------------------------
enum : int32_t {
    STD_ICON_TRANSFER_LOOP = 27,  // the calculators' mark of a function-transfer ring
};

}  // extern "C"
