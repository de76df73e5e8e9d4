/*
 * Turns a block description file, or a bare signature string, into the ordered list of variables
 * that the host uses to lay out a block's data area. The order of that list carries the meaning:
 * the signature text, the byte offsets and the indexes from Find all follow it. Reading goes from
 * the TOML tables through checks on name, type and direction, and the first failed check ends it
 * with an exception, so a caller never gets a partly filled description.
 */
#include "host/BlockDescription.h"

#include "abi/Signature.h"
#include "host/FileError.h"
#include "host/SafeToml.h"
#include "host/ShownText.h"

namespace host {
namespace {

// A lone "M" is refused because a matrix type must also name its element type. Other codes are one
// letter, known when its width is above zero.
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

// Running sum of the widths, with no padding: widths p, q and r give offsets 0, p and p + q. Only
// the first letter counts, so MD and ML take the same room. AreaSize must add up the same widths.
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

bool IsPlainName(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

BlockDescription ReadBlockDescription(const std::filesystem::path& file) {
    const toml::table root = ReadTomlFile(file, file);
    // Always throws, so the code after a failed check may rely on it, as with the null entry
    // below.
    const auto fail = [&file](const toml::node& node, const std::string& what) {
        throw FileError(file, LineOf(node), what);
    };
    BlockDescription description;
    description.model = root["model"].value_or(std::string());
    description.modelFile = root["model_file"].value_or(std::string());
    const toml::array* variables = root["variables"].as_array();
    if (variables == nullptr || variables->empty())
        throw FileError(file, 1, "no [[variables]] in the block description");
    for (const toml::node& node : *variables) {
        const toml::table* entry = node.as_table();
        if (entry == nullptr) fail(node, "a variable must be a table");
        VariableDescription v;
        v.name = (*entry)["name"].value_or(std::string());
        v.type = (*entry)["type"].value_or(std::string());
        // A variable without a direction counts as state.
        const std::string direction = (*entry)["direction"].value_or(std::string("state"));
        if (v.name.empty()) fail(*entry, "a variable needs a name");
        // The name becomes a CSV column's header and part of a recorded matrix's file name.
        if (!IsPlainName(v.name))
            fail(*entry, "variable name " + ShownText(v.name) + " may hold only letters, digits, _ and -");
        if (!ValidType(v.type)) fail(*entry, "variable " + v.name + " has unknown type " + ShownText(v.type));
        // Runs before the variable is appended, so it meets only earlier entries and not itself.
        if (description.Find(v.name)) fail(*entry, "variable " + v.name + " is declared twice");
        if (direction == "input")
            v.direction = Direction::Input;
        else if (direction == "output")
            v.direction = Direction::Output;
        else if (direction == "state")
            v.direction = Direction::State;
        else
            fail(*entry,
                 "variable " + v.name + " has unknown direction " + ShownText(direction) + " (input, output or state)");
        description.variables.push_back(std::move(v));
    }
    return description;
}

// Every direction stays at its default, state. For example "{DMDI}" gives v0 of type D, v1 of type
// MD and v2 of type I.
BlockDescription DescriptionFromSignature(const std::string& sig) {
    const int count = signature::Count(sig.c_str());
    if (count < 0) throw HostError("not a variable signature: " + sig);
    BlockDescription description;
    for (int i = 0; i < count; ++i) {
        VariableDescription v;
        v.name = "v" + std::to_string(i);
        const char letter = signature::Letter(sig.c_str(), i);
        // A matrix takes two letters but one index, so its element letter is fetched separately.
        v.type = letter == 'M' ? std::string{'M', signature::ElementLetter(sig.c_str(), i)} : std::string(1, letter);
        description.variables.push_back(std::move(v));
    }
    return description;
}

}  // namespace host
