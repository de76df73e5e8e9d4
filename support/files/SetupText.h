// The settings a calculator block saves at the start of its saved text, written and read through
// one table of settings. The text is "kivbcppsetupparameters begin" followed by one
// "var NAME VALUE" entry per setting in table order and "end".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "framework/BlockVariables.h"

struct SetupSetting {
    enum Kind : uint8_t {
        Integer,  // the value's leading decimal integer, clamped to 32 bits
        Flag,     // 1 for a non-zero integer, else 0
        Text,
    };
    const char* name;
    Kind kind;
    int32_t* integer;         // Integer and Flag
    DynStringVariable* text;  // Text
};

// Writes the whole setup text through the host's text writers.
void WriteSetupText(const SetupSetting* settings, std::size_t count);
// Reads a setup text from the start of text into the settings: entries in any order, each name
// taken once (a later entry's value word is read as the next keyword), unknown names dropped.
// Returns the position where the rest of the saved text begins, or text itself when it does not
// begin with a setup text. At most MaxSettings settings.
const char* ReadSetupText(const SetupSetting* settings, std::size_t count, const char* text);
constexpr std::size_t MaxSettings = 16;

// The leading decimal integer of a text as strtol reads it (white space, sign, digits), clamped to
// the 32-bit range; 0 without a digit.
int32_t LeadingInt32(const char* text);

// The two calculators' tables, in the order their texts carry them.
std::array<SetupSetting, 5> TableCalcSetupSettings(int32_t& tactcount, int32_t& noautostart, int32_t& trParams,
                                                   DynStringVariable& trText, int32_t& startCycles);
std::array<SetupSetting, 2> SimpleCalcSetupSettings(int32_t& trParams, DynStringVariable& trText);
