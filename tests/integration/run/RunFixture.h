// Runs diagrams written into the test's scratch folder through blockhost's run command. The run's
// working folder (the blocks' template copies) goes to the scratch folder's tmp/, where a test can
// look for what a run leaves.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "blockhost/RunCommand.h"
#include "tests/HostFixture.h"
#include "tests/ScratchFolder.h"

class RunFolderTest : public HostScratchTest {
protected:
    void SetUp() override {
        HostScratchTest::SetUp();
        std::filesystem::create_directory(folder_ / "tmp");
        const char* old = getenv("TMPDIR");
        oldTmp_ = old != nullptr ? old : "";
        hadTmp_ = old != nullptr;
        setenv("TMPDIR", (folder_ / "tmp").c_str(), 1);
    }
    void TearDown() override {
        if (hadTmp_)
            setenv("TMPDIR", oldTmp_.c_str(), 1);
        else
            unsetenv("TMPDIR");
        HostScratchTest::TearDown();
    }

    static std::filesystem::path TemplatesDir() {
        return std::filesystem::path(KIV_PLUGIN_DIR).parent_path() / "include";
    }

    // The diagram written as diagram.toml, the scalars going to run.csv, the build's plug-ins and
    // templates.
    blockhost::RunOptions Options(const std::string& diagram) {
        blockhost::RunOptions options;
        options.diagram = Write("diagram.toml", diagram);
        options.output = folder_ / "run.csv";
        options.pluginsDir = KIV_PLUGIN_DIR;
        options.templatesDir = TemplatesDir();
        return options;
    }
    int Run(const blockhost::RunOptions& options) {
        out_.str("");
        err_.str("");
        return blockhost::RunDiagramCommand(options, out_, err_);
    }

    std::ostringstream out_;
    std::ostringstream err_;

private:
    std::string oldTmp_;
    bool hadTmp_ = false;
};

// A run whose blocks load their texts from and save them to the paths given (empty: none).
class RunDiagramTest : public RunFolderTest {
protected:
    int Run(const std::string& diagram, const std::filesystem::path& load, const std::filesystem::path& save) {
        blockhost::RunOptions options = Options(diagram);
        options.loadTexts = load;
        options.saveTexts = save;
        return RunFolderTest::Run(options);
    }
};
