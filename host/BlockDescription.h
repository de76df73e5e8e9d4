// What the host knows of a model before it loads it: the block description file that ships beside
// each plug-in library (variables with their names, type codes and directions, and the model file).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class Direction { Input, Output, State };

struct VariableDescription {
    std::string name;
    std::string type;  // "S", "H", "I", "L", "C", "D", "MD" or "ML"
    Direction direction = Direction::State;

    bool IsMatrix() const { return !type.empty() && type[0] == 'M'; }
};

struct BlockDescription {
    std::string model;      // the model's name, for messages
    std::string modelFile;  // may be empty
    std::vector<VariableDescription> variables;

    // "{" + the type codes + "}"
    std::string Signature() const;
    // Byte offset of each variable in the packed area, and the area's size.
    std::vector<int> Offsets() const;
    int AreaSize() const;
    // Index of the variable of that name, if any.
    std::optional<int> Find(const std::string& name) const;
};

// Letters, digits, _ and -: what block, plug-in and variable names may hold, since they become
// file names and CSV headers.
bool IsPlainName(std::string_view name);

// Reads a description file; throws FileError with the file, line and what is wrong.
BlockDescription ReadBlockDescription(const std::filesystem::path& file);
// Builds a description from a signature, naming the variables v0, v1, ... (for tests and tools).
BlockDescription DescriptionFromSignature(const std::string& signature);

const char* DirectionName(Direction direction);

}  // namespace host
