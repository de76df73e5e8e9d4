// What the tool tells about a model text: the main function's title and program text, its swept
// argument (the first name of the order list) and its inputs (the other function variables, in
// order-list order).
#pragma once

#include <string>
#include <string_view>

namespace z91tool {

struct ModelDescription {
    std::string functionText;  // the main function's code lines, joined by CR LF
    std::string inputList;     // names joined by ", "
    std::string argumentList;
    std::string functionName;
};

ModelDescription Describe(std::string_view modelText);

// The text with the default values of the named variables replaced; assignments is
// "name=value" pairs separated by ','. Names the text does not declare are left out.
std::string WithDefaults(std::string_view modelText, std::string_view assignments);

}  // namespace z91tool
