// The texts of a Z91_StringArray as strings, a null slot or text reading as "".
#pragma once

#include <string>
#include <vector>

#include "support/strings/Z91StringArray.h"

inline std::vector<std::string> Texts(const Z91_StringArray& a) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(a.count > 0 ? a.count : 0));
    for (int32_t i = 0; i < a.count; ++i) out.emplace_back(a.TextAt(i));
    return out;
}
