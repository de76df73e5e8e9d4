// Values in a block's packed variable area. The area is unaligned: every value goes through
// memcpy, on the host's side and the plug-ins' alike.
#pragma once

#include <cstring>
#include <type_traits>

template <class T>
inline T LoadValue(const void* address) {
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    std::memcpy(&value, address, sizeof value);
    return value;
}
template <class T>
inline void StoreValue(void* address, T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(address, &value, sizeof value);
}
