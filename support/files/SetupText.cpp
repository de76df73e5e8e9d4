/*
 * Saves and restores block settings as words of text, driven by tables that tie each name to a
 * kind and a variable. WriteSetupText walks a table in order, while ReadSetupText matches names
 * and stores straight into the variables the table points to. The position it returns lets the
 * caller go on with whatever follows the setup text.
 */
#include "support/files/SetupText.h"

#include <cstring>

#include "framework/ServiceTable.h"

namespace {

constexpr const char* SetupKeyword = "kivbcppsetupparameters";

bool Is(const char* word, const char* expected) {
    return word != nullptr && std::strcmp(word, expected) == 0;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

int32_t LeadingInt32(const char* text) {
    if (text == nullptr) return 0;
    const char* p = text;
    while (IsSpace(*p)) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    // Accumulated as a negative number, which reaches INT32_MIN; stops growing once past the range.
    int64_t value = 0;
    while (*p >= '0' && *p <= '9') {
        // Growth stops only below -2147483648, so an overflow stays visible: "99999999999" stops
        // at -9999999999, which fits 64 bits and is then clamped.
        if (value > -static_cast<int64_t>(INT32_MAX) - 2) value = value * 10 - (*p - '0');
        ++p;
    }
    // -2147483648 has no positive 32-bit counterpart, so it is clamped before the negation.
    if (!negative) return value < -static_cast<int64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(-value);
    return value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

// The pointer that belongs to each setting's kind must be set, as it is used without a test.
void WriteSetupText(const SetupSetting* settings, std::size_t count) {
    KIV(kivWriteBlockDataText)(SetupKeyword, 0);
    KIV(kivWriteBlockDataText)("begin", 1);
    for (std::size_t i = 0; i < count; ++i) {
        const SetupSetting& setting = settings[i];
        KIV(kivWriteBlockDataText)("var", 1);
        switch (setting.kind) {
            case SetupSetting::Text:
                KIV(kivWriteWordStringText)(setting.name, setting.text->Read());
                break;
            case SetupSetting::Flag:
                KIV(kivWriteWordValueText)(setting.name, *setting.integer != 0 ? 1 : 0);
                break;
            case SetupSetting::Integer:
                KIV(kivWriteWordValueText)(setting.name, *setting.integer);
                break;
        }
    }
    KIV(kivWriteBlockDataText)("end", 1);
}

const char* ReadSetupText(const SetupSetting* settings, std::size_t count, const char* text) {
    // The bound protects the fixed pending array below.
    if (text == nullptr || count > MaxSettings) return text;
    const char* next = text;
    // Without the keyword the original position is returned, and no setting has been touched.
    if (!Is(KIV(kivGetTextWord)(text, &next, nullptr, 1), SetupKeyword)) return text;
    bool pending[MaxSettings];
    for (std::size_t i = 0; i < count; ++i) pending[i] = true;
    for (;;) {
        const char* keyword = KIV(kivGetTextWord)(next, &next, nullptr, 1);
        // Running out of words ends the reading just as "end" does; settings not met by then keep
        // their values.
        if (keyword == nullptr || *keyword == '\0' || Is(keyword, "end")) break;
        if (!Is(keyword, "var")) continue;  // "begin" and anything unknown
        const char* name = KIV(kivGetTextWord)(next, &next, nullptr, 0);
        std::size_t index = 0;
        while (index < count && !(pending[index] && Is(name, settings[index].name))) ++index;
        if (index == count) continue;  // its value, if any, is read as the next keyword
        pending[index] = false;
        const SetupSetting& setting = settings[index];
        const char* value = KIV(kivGetTextWord)(next, &next, nullptr, 0);
        switch (setting.kind) {
            case SetupSetting::Text:
                // A missing value word gives an empty text here and 0 for the numeric kinds.
                setting.text->Assign(value != nullptr ? value : "");
                break;
            case SetupSetting::Flag:
                *setting.integer = LeadingInt32(value) != 0 ? 1 : 0;
                break;
            case SetupSetting::Integer:
                *setting.integer = LeadingInt32(value);
                break;
        }
    }
    return next;
}

// The table holds addresses of the caller's variables, so it must not outlive them. Reading finds
// entries by these names, so a renamed entry would no longer be found in texts already saved.
std::array<SetupSetting, 5> TableCalcSetupSettings(int32_t& tactcount, int32_t& noautostart, int32_t& trParams,
                                                   DynStringVariable& trText, int32_t& startCycles) {
    return {{{"tactcount_setup", SetupSetting::Integer, &tactcount, nullptr},
             {"noautostart_setup", SetupSetting::Flag, &noautostart, nullptr},
             {"TR_params", SetupSetting::Integer, &trParams, nullptr},
             {"TR_text", SetupSetting::Text, nullptr, &trText},
             {"StartCycles_setup", SetupSetting::Integer, &startCycles, nullptr}}};
}

// Both names also stand in the larger table, so either reader finds them in the other's text and
// drops the rest.
std::array<SetupSetting, 2> SimpleCalcSetupSettings(int32_t& trParams, DynStringVariable& trText) {
    return {
        {{"TR_params", SetupSetting::Integer, &trParams, nullptr}, {"TR_text", SetupSetting::Text, nullptr, &trText}}};
}
