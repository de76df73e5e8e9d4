// Runs a diagram written into the test's scratch folder through blockhost's run command, with the
// scalars going to run.csv there and the texts of its blocks loaded from and saved to the paths
// given (empty: none).
#pragma once

#include <filesystem>
#include <sstream>
#include <string>

#include "blockhost/RunCommand.h"
#include "tests/HostFixture.h"
#include "tests/ScratchFolder.h"

class RunDiagramTest : public HostScratchTest {
protected:
    int Run(const std::string& diagram, const std::filesystem::path& load, const std::filesystem::path& save) {
        blockhost::RunOptions options;
        options.diagram = Write("diagram.toml", diagram);
        options.output = folder_ / "run.csv";
        options.pluginsDir = KIV_PLUGIN_DIR;
        options.loadTexts = load;
        options.saveTexts = save;
        out_.str("");
        err_.str("");
        return blockhost::RunDiagramCommand(options, out_, err_);
    }

    std::ostringstream out_;
    std::ostringstream err_;
};
