/*
 * Reads and rewrites model texts line by line, without building a tree. Describe walks the lines
 * once with a nesting depth, gathers declared names, title and code, and resolves the order list
 * after the walk, when the declarations are known. WithDefaults turns its list into a map and
 * copies the text, replacing just the declarations it has a value for. The helpers return views
 * into the caller's text, which has to outlive them.
 */
#include "tool/ModelDescription.h"

#include <map>
#include <set>
#include <vector>

namespace z91tool {

namespace {

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // The <= yields an empty last line for a text that ends in a line feed, so WithDefaults can
    // join the lines again and lose nothing.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// "V name V value": the name, or empty for a line that declares nothing.
std::string_view DeclaredName(std::string_view line) {
    if (line.size() < 2 || (line[0] != 'V' && line[0] != 'S') || line[1] != ' ') return {};
    const std::string_view rest = line.substr(2);
    return rest.substr(0, rest.find(' '));
}

}  // namespace

ModelDescription Describe(std::string_view modelText) {
    ModelDescription description;
    std::set<std::string_view> functionVariables;
    std::vector<std::string_view> order;
    // 0 is outside a function, 1 directly inside it and higher within nested blocks, whose titles
    // and code are skipped. The lines F, {, }, } take it through 1, 2, 1, 0.
    int depth = 0;
    bool inOrder = false;
    bool titleTaken = false;
    for (std::string_view line : Lines(modelText)) {
        if (inOrder) {
            if (!line.empty()) order.push_back(line);
            continue;
        }
        if (line == "#ORDER#") {
            inOrder = true;
        } else if (depth == 0 && line.size() >= 2 && line[0] == 'V' && line[1] == ' ') {
            functionVariables.insert(DeclaredName(line));
        } else if (depth == 0 && line == "F") {
            depth = 1;
        } else if (depth > 0 && !line.empty() && line[0] == '{') {
            ++depth;
        } else if (depth > 0 && line == "}") {
            --depth;
        } else if (depth == 1 && !titleTaken && !line.empty() && line[0] == 'T') {
            description.functionName = line.substr(1);
            titleTaken = true;
        } else if (depth == 1 && !line.empty() && line[0] == '|') {
            if (!description.functionText.empty()) description.functionText += "\r\n";
            description.functionText.append(line.substr(1));
        }
    }
    // The first name is the argument whether declared or not. With the order x, a, b and only x
    // and a declared on V lines outside the function, the input list is just a.
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i == 0) {
            description.argumentList = order[0];
        } else if (functionVariables.count(order[i]) != 0) {
            if (!description.inputList.empty()) description.inputList += ", ";
            description.inputList.append(order[i]);
        }
    }
    return description;
}

std::string WithDefaults(std::string_view modelText, std::string_view assignments) {
    // By name, the first assignment of a name counting: a script's list and a model's variables
    // may both be long, and looking each line up in the list would take their product.
    std::map<std::string_view, std::string_view> values;
    while (!assignments.empty()) {
        const std::size_t comma = assignments.find(',');
        const std::string_view pair = assignments.substr(0, comma);
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos)
            values.emplace(Trim(pair.substr(0, equals)), Trim(pair.substr(equals + 1)));
        if (comma == std::string_view::npos) break;
        assignments.remove_prefix(comma + 1);
    }
    std::string out;
    bool first = true;
    for (std::string_view line : Lines(modelText)) {
        if (!first) out += '\n';
        first = false;
        const std::string_view name = DeclaredName(line);
        // The empty check keeps a pair such as =5, stored under an empty name, from matching lines
        // that declare nothing.
        const auto value = name.empty() ? values.end() : values.find(name);
        // The declaration is rebuilt from its first two characters, so V or S survives, and the
        // rest of the old line is dropped: with a=1, V a V 5 becomes V a V 1.
        if (value != values.end())
            out.append(line.substr(0, 2)).append(name).append(" V ").append(value->second);
        else
            out.append(line);
    }
    return out;
}

}  // namespace z91tool
