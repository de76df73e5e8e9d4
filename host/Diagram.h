// A diagram file: the blocks to create, the links between their variables, an optional series of
// input values, the number of steps and what to record. Reading it checks everything that can be
// checked without creating a block, so a bad diagram never gets as far as a plug-in's events.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/BlockDescription.h"
#include "host/HostError.h"
#include "host/ValueText.h"

namespace host {

// A mistake in the diagram or a file it names; the message starts with "FILE:LINE: ".
class DiagramError : public HostError {
public:
    using HostError::HostError;
};

// "block.variable" as resolved against the diagram's blocks.
struct VariableRef {
    int block = -1;     // index into Diagram::blocks
    int variable = -1;  // index into that block's description
    std::string text;   // as written, for messages and CSV headers
};

struct InitialValue {
    int variable = -1;
    ScalarBytes scalar;  // scalar variables
    // Matrix variables: rows x cols elements, row by row.
    int32_t rows = 0;
    int32_t cols = 0;
    std::vector<double> elements;
};

struct DiagramBlock {
    std::string name;
    std::string plugin;
    std::filesystem::path library;  // <plugins dir>/<plugin>.so
    BlockDescription description;   // read from the description beside the library
    std::vector<InitialValue> init;
    int line = 0;
};

struct DiagramLink {
    VariableRef from;
    VariableRef to;
    int line = 0;
};

struct InputRow {
    int64_t step = 0;                 // 1-based
    std::vector<ScalarBytes> values;  // one per column
};

struct InputSeries {
    std::filesystem::path file;  // empty when the diagram has none
    std::vector<VariableRef> columns;
    std::vector<InputRow> rows;  // in increasing step order
};

struct Diagram {
    std::filesystem::path file;
    int64_t steps = 0;
    std::vector<DiagramBlock> blocks;
    std::vector<DiagramLink> links;
    InputSeries inputs;
    std::vector<VariableRef> scalars;   // recorded each step
    std::vector<VariableRef> matrices;  // written at the end (and after each step on request)

    const VariableDescription& Variable(const VariableRef& ref) const {
        return blocks[static_cast<std::size_t>(ref.block)]
            .description.variables[static_cast<std::size_t>(ref.variable)];
    }
};

// Reads and checks a diagram; plug-ins are looked up in pluginsDir. Throws DiagramError.
Diagram ReadDiagram(const std::filesystem::path& file, const std::filesystem::path& pluginsDir);

// `relative` resolved inside `folder`'s tree, following symbolic links; throws HostError (without a
// location) for an absolute path, a path that leaves the tree, or one that does not exist.
std::filesystem::path ResolveInside(const std::filesystem::path& folder, const std::string& relative);

}  // namespace host
