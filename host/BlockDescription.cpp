#include "host/BlockDescription.h"

#include <toml++/toml.h>

#include "framework/Signature.h"
#include "host/HostError.h"

namespace host {
namespace {

std::string Where(const std::filesystem::path& file, const toml::source_region& region) {
    return file.string() + ":" + std::to_string(region.begin.line) + ": ";
}

bool ValidType(const std::string& type) {
    if (type == "MD" || type == "ML") return true;
    return type.size() == 1 && type[0] != 'M' && signature::Width(type[0]) > 0;
}

}  // namespace

std::string BlockDescription::Signature() const {
    std::string text = "{";
    for (const VariableDescription& v : variables) text += v.type;
    return text + "}";
}

std::vector<int> BlockDescription::Offsets() const {
    std::vector<int> offsets;
    int offset = 0;
    for (const VariableDescription& v : variables) {
        offsets.push_back(offset);
        offset += signature::Width(v.type[0]);
    }
    return offsets;
}

int BlockDescription::AreaSize() const {
    int size = 0;
    for (const VariableDescription& v : variables) size += signature::Width(v.type[0]);
    return size;
}

std::optional<int> BlockDescription::Find(const std::string& name) const {
    for (std::size_t i = 0; i < variables.size(); ++i)
        if (variables[i].name == name) return static_cast<int>(i);
    return std::nullopt;
}

const char* DirectionName(Direction direction) {
    switch (direction) {
        case Direction::Input:
            return "input";
        case Direction::Output:
            return "output";
        case Direction::State:
            return "state";
    }
    return "state";
}

BlockDescription ReadBlockDescription(const std::filesystem::path& file) {
    toml::table root;
    try {
        root = toml::parse_file(file.string());
    } catch (const toml::parse_error& e) {
        throw HostError(Where(file, e.source()) + std::string(e.description()));
    }
    BlockDescription description;
    description.model = root["model"].value_or(std::string());
    description.modelFile = root["model_file"].value_or(std::string());
    const toml::array* variables = root["variables"].as_array();
    if (variables == nullptr || variables->empty())
        throw HostError(file.string() + ":1: no [[variables]] in the block description");
    for (const toml::node& node : *variables) {
        const toml::table* entry = node.as_table();
        if (entry == nullptr) throw HostError(Where(file, node.source()) + "a variable must be a table");
        VariableDescription v;
        v.name = (*entry)["name"].value_or(std::string());
        v.type = (*entry)["type"].value_or(std::string());
        const std::string direction = (*entry)["direction"].value_or(std::string("state"));
        if (v.name.empty()) throw HostError(Where(file, entry->source()) + "a variable needs a name");
        if (!ValidType(v.type))
            throw HostError(Where(file, entry->source()) + "variable " + v.name + " has unknown type \"" + v.type +
                            "\"");
        if (description.Find(v.name))
            throw HostError(Where(file, entry->source()) + "variable " + v.name + " is declared twice");
        if (direction == "input")
            v.direction = Direction::Input;
        else if (direction == "output")
            v.direction = Direction::Output;
        else if (direction == "state")
            v.direction = Direction::State;
        else
            throw HostError(Where(file, entry->source()) + "variable " + v.name + " has unknown direction \"" +
                            direction + "\" (input, output or state)");
        description.variables.push_back(std::move(v));
    }
    return description;
}

BlockDescription DescriptionFromSignature(const std::string& sig) {
    const int count = signature::Count(sig.c_str());
    if (count < 0) throw HostError("not a variable signature: " + sig);
    BlockDescription description;
    for (int i = 0; i < count; ++i) {
        VariableDescription v;
        v.name = "v" + std::to_string(i);
        const char letter = signature::Letter(sig.c_str(), i);
        v.type = letter == 'M' ? std::string{'M', signature::ElementLetter(sig.c_str(), i)} : std::string(1, letter);
        description.variables.push_back(std::move(v));
    }
    return description;
}

}  // namespace host
