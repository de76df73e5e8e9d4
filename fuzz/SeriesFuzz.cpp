// Feeds an input series and one matrix file it may name (m.csv) to the diagram reader, under a
// fixed diagram whose block "a" has an input of every type, in a private folder. The input holds
// the two texts in that order, split by a line "---8<---". A refusal is a HostError; anything else
// (a crash, another exception, a sanitizer report) is a fault.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "blockhost/CsvReader.h"
#include "blockhost/InputSeries.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr std::string_view DiagramText = R"(steps = 6
[[blocks]]
name = "a"
plugin = "fz"
[[blocks]]
name = "b"
plugin = "fz"
[[links]]
from = "b.Out"
to = "a.Linked"
[inputs]
file = "in.csv"
)";

constexpr std::string_view DescriptionText = R"(model = "Series"
[[variables]]
name = "S"
type = "S"
direction = "input"
[[variables]]
name = "H"
type = "H"
direction = "input"
[[variables]]
name = "I"
type = "I"
direction = "input"
[[variables]]
name = "L"
type = "L"
direction = "input"
[[variables]]
name = "D"
type = "D"
direction = "input"
[[variables]]
name = "MD"
type = "MD"
direction = "input"
[[variables]]
name = "ML"
type = "ML"
direction = "input"
[[variables]]
name = "Linked"
type = "D"
direction = "input"
[[variables]]
name = "Out"
type = "D"
direction = "output"
[[variables]]
name = "State"
type = "D"
direction = "state"
)";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::filesystem::path& folder = fuzzsupport::Folder();
    fuzzsupport::MakePluginFolder();
    fuzzsupport::WriteFile(folder / "plugins" / "fz.block.toml", DescriptionText);
    fuzzsupport::WriteFile(folder / "d.toml", DiagramText);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto parts = fuzzsupport::Split(std::string_view(reinterpret_cast<const char*>(data), size), 2);
    const std::filesystem::path& folder = fuzzsupport::Folder();
    fuzzsupport::WriteFile(folder / "in.csv", parts[0]);
    fuzzsupport::WriteFile(folder / "m.csv", parts[1]);
    blockhost::Diagram diagram;
    try {
        diagram = blockhost::ReadDiagram(folder / "d.toml", folder / "plugins");
    } catch (const host::HostError&) {
        return 0;
    }
    // A run reads the rows again from the checked text: each must read as it was checked, and
    // each matrix it names must read as its shape says.
    blockhost::SeriesCursor cursor(diagram);
    int64_t last = 0;
    for (blockhost::InputRow row; cursor.Next(row); last = row.step) {
        if (row.step <= last || row.values.size() != diagram.inputs.columns.size()) abort();
        for (const blockhost::InputCell& cell : row.values)
            if (cell.matrix >= static_cast<int32_t>(diagram.inputs.matrices.size())) abort();
    }
    for (const blockhost::MatrixValue& matrix : diagram.inputs.matrices) {
        if (matrix.text.empty()) continue;
        std::size_t count = 0;
        blockhost::CsvScanner scanner(matrix.text, "m.csv");
        for (blockhost::CsvRecord record; scanner.Next(record);) count += record.cells.size();
        if (count != static_cast<std::size_t>(matrix.rows) * static_cast<std::size_t>(matrix.cols)) abort();
    }
    return 0;
}
