// Built into a host that lacks the last service name: the newer generation binds every name and
// declares itself incompatible while loading; the older one binds fewer and still runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "blockhost/RunCommand.h"

namespace {

namespace fs = std::filesystem;

TEST(IncompatiblePluginTest, IsRefusedBeforeAnyBlockIsCreated) {
    std::string pattern = (fs::temp_directory_path() / "kivrun.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    struct Case {
        const char* plugin;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"probeolder", blockhost::RunSucceeded, ""},
        {"probenewer", blockhost::RunRefused,
         "diagram.toml:5: plug-in probenewer is incompatible with this host: it could not bind every host service"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plugin);
        // The older block comes first: the refusal must still come before it is created.
        std::ofstream(folder / "diagram.toml") << "steps = 1\n[[blocks]]\nname = \"old\"\nplugin = \"probeolder\"\n"
                                               << "[[blocks]]\nname = \"b\"\nplugin = \"" << c.plugin << "\"\n"
                                               << "[record]\nscalars = [\"old.Quotient\"]\n";
        blockhost::RunOptions options;
        options.diagram = folder / "diagram.toml";
        options.output = folder / "run.csv";
        options.pluginsDir = KIV_PLUGIN_DIR;
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(blockhost::RunDiagramCommand(options, out, err), c.status) << err.str();
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        EXPECT_EQ(fs::exists(folder / "run.csv"), c.status == blockhost::RunSucceeded);
        fs::remove(folder / "run.csv");
    }
    fs::remove_all(folder);
}

}  // namespace
