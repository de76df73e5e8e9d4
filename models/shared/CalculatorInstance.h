// What distinguishes one calculator deliverable from another of the same calculator: its variable
// signature, the parameters that follow the calculator's shared variables, where each parameter
// (and the table calculator's swept argument) goes in the argument record of the built-in
// function, the texts the plug-in was built with and the function itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "abi/Signature.h"
#include "models/shared/ArgumentRecord.h"

struct CalculatorInstance {
    static constexpr int32_t MaxParameters = 9;
    static constexpr int32_t MaxArguments = MaxParameters + 1;

    const char* signature;
    int32_t parameterCount;
    // The variables after the shared ones: the names of the model text's order list (after the
    // swept argument, where there is one), in list order. They are also the names under which the
    // parameters travel over function links.
    std::array<const char*, MaxParameters> parameterNames;
    // False for the model text's settings (its "S" lines), which are not watched for changes.
    std::array<bool, MaxParameters> watched;
    // The argument-record slot of each parameter, and of the swept argument (-1: none).
    std::array<int32_t, MaxParameters> parameterSlot;
    const char* sweptName;
    int32_t sweptSlot;
    int32_t argumentCount;
    const char* modelFileName;  // the caption of the block's static variable
    const char* defaultModelText;
    const char* builtInFunctionTitle;
    const char* builtInFunctionText;
    double (*mainFunction)(const double* record);
};

namespace calculatorinstance {

using argumentrecord::SameName;

// Not constexpr: a call stops the compilation of an instance whose names do not match.
void NameNotInArgumentRecord();
void ArgumentNotFilled();

// The slot of name among the argument record's names.
template <std::size_t N>
consteval int32_t SlotOf(const char* name, const char* const (&argumentNames)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        if (SameName(name, argumentNames[i])) return static_cast<int32_t>(i);
    }
    NameNotInArgumentRecord();
    return -1;
}

// Whether the model text declares name as a setting: a line "S name ...".
consteval bool IsSetting(const char* modelText, const char* name) {
    for (const char* line = modelText; *line != '\0';) {
        if (line[0] == 'S' && line[1] == ' ') {
            const char* p = line + 2;
            const char* n = name;
            while (*n != '\0' && *p == *n) ++p, ++n;
            if (*n == '\0' && *p == ' ') return true;
        }
        while (*line != '\0' && *line != '\n') ++line;
        if (*line == '\n') ++line;
    }
    return false;
}

// The argument named first in the model text's order list (the line after "#ORDER#"), as the
// argument record names it.
template <std::size_t N>
constexpr const char* FirstInOrder(const char* modelText, const char* const (&argumentNames)[N]) {
    const char* line = modelText;
    while (*line != '\0') {
        const char* p = line;
        const char* marker = "#ORDER#\n";
        while (*marker != '\0' && *p == *marker) ++p, ++marker;
        if (*marker == '\0') {
            for (std::size_t i = 0; i < N; ++i) {
                const char* n = argumentNames[i];
                const char* q = p;
                while (*n != '\0' && *q == *n) ++q, ++n;
                if (*n == '\0' && (*q == '\n' || *q == '\0')) return argumentNames[i];
            }
            break;
        }
        while (*line != '\0' && *line != '\n') ++line;
        if (*line == '\n') ++line;
    }
    NameNotInArgumentRecord();
    return nullptr;
}

// MakeCalculatorInstance with sweeps saying whether there is a swept argument: a name inside a
// compile-time object (a record derived from the model text) cannot be compared with nullptr in a
// constant expression by every compiler.
template <std::size_t Shared, std::size_t V, std::size_t N>
consteval CalculatorInstance Make(const char* signature, const char* const (&variableNames)[V], bool sweeps,
                                  const char* sweptName, const char* const (&argumentNames)[N],
                                  const char* modelFileName, const char* defaultModelText, const char* title,
                                  const char* text, double (*mainFunction)(const double*)) {
    constexpr std::size_t P = V - Shared;
    static_assert(V > Shared && P <= CalculatorInstance::MaxParameters && N <= CalculatorInstance::MaxArguments);
    CalculatorInstance instance{};
    instance.signature = signature;
    instance.parameterCount = static_cast<int32_t>(P);
    // Every slot fed by exactly one value: as many arguments as values, and none left out.
    if (N != P + (sweeps ? 1 : 0)) calculatorinstance::ArgumentNotFilled();
    std::array<bool, N> filled{};
    for (std::size_t i = 0; i < P; ++i) {
        const char* name = variableNames[Shared + i];
        instance.parameterNames[i] = name;
        instance.watched[i] = !calculatorinstance::IsSetting(defaultModelText, name);
        instance.parameterSlot[i] = calculatorinstance::SlotOf(name, argumentNames);
        filled[static_cast<std::size_t>(instance.parameterSlot[i])] = true;
    }
    instance.sweptName = sweptName;
    instance.sweptSlot = -1;
    if (sweeps) {
        instance.sweptSlot = calculatorinstance::SlotOf(sweptName, argumentNames);
        filled[static_cast<std::size_t>(instance.sweptSlot)] = true;
    }
    for (bool f : filled) {
        if (!f) calculatorinstance::ArgumentNotFilled();
    }
    instance.argumentCount = static_cast<int32_t>(N);
    instance.modelFileName = modelFileName;
    instance.defaultModelText = defaultModelText;
    instance.builtInFunctionTitle = title;
    instance.builtInFunctionText = text;
    instance.mainFunction = mainFunction;
    return instance;
}

}  // namespace calculatorinstance

// The instance from the names of its variables (the parameters follow the calculator's Shared
// variables) and of its function's arguments, with sweptName the argument the calculator sets
// itself (nullptr: none). Slots are found by name, so a parameter order that differs from the
// record's order cannot feed the wrong slot, and every slot of the record must be fed; the settings
// are read from the model text.
template <std::size_t Shared, std::size_t V, std::size_t N>
consteval CalculatorInstance MakeCalculatorInstance(const char* signature, const char* const (&variableNames)[V],
                                                    const char* sweptName, const char* const (&argumentNames)[N],
                                                    const char* modelFileName, const char* defaultModelText,
                                                    const char* title, const char* text,
                                                    double (*mainFunction)(const double*)) {
    return calculatorinstance::Make<Shared>(signature, variableNames, sweptName != nullptr, sweptName, argumentNames,
                                            modelFileName, defaultModelText, title, text, mainFunction);
}

// The instance of a deliverable of the calculator Model: its shared variables are Model's, and a
// calculator with a swept range sweeps the first argument of the model text's order list.
template <class Model, std::size_t V, std::size_t N>
consteval CalculatorInstance MakeCalculatorInstanceOf(const char* signature, const char* const (&variableNames)[V],
                                                      const char* const (&argumentNames)[N], const char* modelFileName,
                                                      const char* defaultModelText, const char* title, const char* text,
                                                      double (*mainFunction)(const double*)) {
    const char* swept = nullptr;
    if constexpr (Model::RangeCount > 0) swept = calculatorinstance::FirstInOrder(defaultModelText, argumentNames);
    return calculatorinstance::Make<Model::VariableCount>(signature, variableNames, Model::RangeCount > 0, swept,
                                                          argumentNames, modelFileName, defaultModelText, title, text,
                                                          mainFunction);
}
