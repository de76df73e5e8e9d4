// A block's scalar variables in the test's host, set and read by name. A value whose width is not
// the variable's is refused (std::logic_error): a test that writes a double into an integer would
// otherwise spill into the next variable.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "abi/VariableValues.h"
#include "host/Host.h"

namespace blockvariable {

inline const host::VariableDescription& Describe(const host::HostBlock& block, const std::string& name) {
    const auto index = block.description.Find(name);
    if (!index) throw std::logic_error(block.name + " has no variable " + name);
    return block.description.variables[static_cast<std::size_t>(*index)];
}

template <class T>
unsigned char* Address(const host::HostBlock& block, const std::string& name) {
    const std::string& type = Describe(block, name).type;
    if (type.size() != 1 || signature::Width(type[0]) != static_cast<int>(sizeof(T)))
        throw std::logic_error(block.name + "." + name + " is of type " + type + ", not a scalar of " +
                               std::to_string(sizeof(T)) + " bytes");
    return block.VariableAddress(name);
}

}  // namespace blockvariable

template <class T>
T GetVariable(const host::HostBlock& block, const std::string& name) {
    return LoadValue<T>(blockvariable::Address<T>(block, name));
}

template <class T>
void SetVariable(const host::HostBlock& block, const std::string& name, T value) {
    StoreValue<T>(blockvariable::Address<T>(block, name), value);
}

// Any scalar as a double (integer, signal and logical values are exact in one), converted to and
// from the variable's own type.
inline double GetScalar(const host::HostBlock& block, const std::string& name) {
    switch (blockvariable::Describe(block, name).type[0]) {
        case 'D':
            return GetVariable<double>(block, name);
        case 'I':
            return GetVariable<int32_t>(block, name);
        case 'H':
            return GetVariable<int16_t>(block, name);
        default:
            return GetVariable<uint8_t>(block, name);
    }
}

inline void SetScalar(const host::HostBlock& block, const std::string& name, double value) {
    switch (blockvariable::Describe(block, name).type[0]) {
        case 'D':
            return SetVariable<double>(block, name, value);
        case 'I':
            return SetVariable<int32_t>(block, name, static_cast<int32_t>(value));
        case 'H':
            return SetVariable<int16_t>(block, name, static_cast<int16_t>(value));
        default:
            return SetVariable<uint8_t>(block, name, static_cast<uint8_t>(value));
    }
}
