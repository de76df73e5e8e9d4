// The block family's texts are CP1251 bytes; the command converts them only to print them.
#pragma once

#include <string>
#include <string_view>

namespace blockhost {

std::string Cp1251ToUtf8(std::string_view text);

}  // namespace blockhost
