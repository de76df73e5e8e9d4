// A diagram file: the blocks to create, the links between their variables, an optional series of
// input values, the number of steps and what to record. Reading it checks everything that can be
// checked without creating a block, so a bad diagram never gets as far as a plug-in's events.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "blockhost/ValueText.h"
#include "host/BlockDescription.h"
#include "host/FileError.h"
#include "host/ServicesForms.h"
#include "tool/ModelFileFormat.h"

namespace blockhost {

inline constexpr std::size_t MaxToolScriptBytes = 16u << 20;
// A block's model file and a model template: the most the tool writes into a model file.
inline constexpr std::size_t MaxModelFileBytes = ::MaxModelFileBytes;

// "block.variable" as resolved against the diagram's blocks.
struct VariableRef {
    int block = -1;     // index into Diagram::blocks
    int variable = -1;  // index into that block's description
    std::string text;   // as written, for messages and CSV headers
};

// What a matrix variable is set to: no data at all, or rows x cols elements, row by row (a matrix
// of 0 rows may still have columns).
struct MatrixValue {
    bool noData = false;
    int32_t rows = 0;
    int32_t cols = 0;
    std::vector<double> elements;
    // In place of the elements: the checked text of a matrix file (one line per row), read again
    // whenever the matrix is stored, where it takes less room than its numbers.
    std::string text;
};

struct InitialValue {
    int variable = -1;
    ScalarBytes scalar;  // scalar variables
    MatrixValue matrix;  // matrix variables
};

struct DiagramBlock {
    std::string name;
    std::string plugin;
    std::filesystem::path library;       // <plugins dir>/<plugin>.so
    host::BlockDescription description;  // read from the description beside the library
    std::vector<InitialValue> init;
    int line = 0;
    // Loaded into the block after its initial values; a run's saved texts take the place of the
    // diagram's.
    std::optional<std::string> savedText;
    // The user's actions in the block's setup, which the host opens after loading.
    bool setupScripted = false;
    std::vector<host::FormAction> setup;
    // The model file the block uses, inside the diagram's folder, as a full path that the host's
    // file services open as written; empty for a fresh copy of its plug-in's template, which the
    // run makes.
    std::filesystem::path modelFile;
};

struct DiagramLink {
    VariableRef from;
    VariableRef to;
    int line = 0;
};

// An event sent to one block before the calculation of a step (after its inputs and links).
struct DiagramEvent {
    int64_t step = 0;  // 1-based
    int block = -1;    // index into Diagram::blocks
    uint32_t event = 0;
    int line = 0;
};

// The events a diagram may send by name; each takes no data but DRAW, which the runner gives the
// block's drawing rectangle.
const std::vector<std::pair<std::string, uint32_t>>& DiagramEventNames();

// One cell of an input series. A cell left empty sets nothing: the variable keeps its value.
struct InputCell {
    ScalarBytes scalar;   // a scalar column's value; width 0 when the cell is empty
    int32_t matrix = -1;  // a matrix column's value, an index into InputSeries::matrices; -1 when empty
};

struct InputRow {
    int64_t step = 0;               // 1-based
    std::vector<InputCell> values;  // one per column
};

struct InputSeries {
    std::filesystem::path file;   // empty when the diagram has none
    std::filesystem::path shown;  // as messages name it
    std::vector<VariableRef> columns;
    // The series as read, checked whole with the diagram; a run reads its rows again as it
    // reaches their steps (SeriesCursor), so that a large series costs its size once rather than
    // an object per cell.
    std::string text;
    std::vector<MatrixValue> matrices;               // each matrix file the cells name, read once
    std::vector<std::filesystem::path> matrixFiles;  // the files they were read from
    std::map<std::string, int32_t> matrixCells;      // a matrix cell's text -> its matrix
};

// The interface language the run's plug-ins see.
struct DiagramLanguage {
    std::string name;              // empty: no current language
    std::filesystem::path folder;  // the folder of language files, inside the diagram's folder
};

// A clock that the run makes up: the tick count plug-ins read is `start` at the first reading and
// grows by `perCall` with each reading (wrapping at 32 bits), whatever the time.
struct DiagramClock {
    uint32_t start = 0;
    uint32_t perCall = 0;
};

// How the host behaves during the run ([host]); each default is what it does without the table.
struct DiagramHost {
    bool transferCounter = true;        // the host gives the shared transfer counter
    std::optional<DiagramClock> clock;  // none: the real clock
    bool loadedFromFile = false;        // the blocks load their texts as a system the host opened
    bool calcNeverStarted = true;       // the host's calculation has never run before this one
};

struct Diagram {
    std::filesystem::path file;
    int64_t steps = 0;
    DiagramLanguage language;
    std::map<int32_t, int32_t> systemInts;  // the host's system integers at the start of the run
    DiagramHost host;
    std::vector<DiagramBlock> blocks;
    std::vector<DiagramLink> links;
    std::vector<DiagramEvent> events;  // in step order, then as written
    InputSeries inputs;
    std::vector<VariableRef> scalars;      // recorded each step
    std::vector<VariableRef> matrices;     // written at the end (and after each step on request)
    std::string toolScript;                // the auxiliary tool's editor answers; empty for its defaults
    std::filesystem::path toolScriptFile;  // where they were read from; empty without a [tool] script

    const host::VariableDescription& Variable(const VariableRef& ref) const {
        return blocks[static_cast<std::size_t>(ref.block)]
            .description.variables[static_cast<std::size_t>(ref.variable)];
    }
};

// Reads and checks a diagram; plug-ins are looked up in pluginsDir. Throws FileError.
Diagram ReadDiagram(const std::filesystem::path& file, const std::filesystem::path& pluginsDir);

// "block.variable" against the diagram's blocks; answers nullopt and says why.
std::optional<VariableRef> ResolveVariable(const Diagram& diagram, const std::string& text, std::string& why);

}  // namespace blockhost
