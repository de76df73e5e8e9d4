// A tabulator's settings through runs of blockhost: saved with a copy of its model file at the end
// of one run, loaded into the next.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "blockhost/RunCommand.h"
#include "tests/integration/run/RunFixture.h"

namespace {

namespace fs = std::filesystem;

class TabulatorRunTest : public RunDiagramTest {
protected:
    std::string Rows() const {
        const std::string csv = Read("run.csv");
        return csv.substr(csv.find('\n') + 1);
    }
};

// 100 points; with 50 per step the table needs two steps, with 1000 one.
std::string Diagram(const std::string& blockLines = "") {
    return R"(steps = 2
[[blocks]]
name = "tab"
plugin = "tabulator9"
)" + blockLines +
           R"([blocks.init]
Arg_min = 0.0
Arg_max = 99.0
Arg_step = 1.0
Permissions_changed = 1
[record]
scalars = ["tab.Progress"]
)";
}

TEST_F(TabulatorRunTest, TheFiveSettingsAndTheModelCopyPersistThroughSavedTexts) {
    const std::string setup =
        "saved_text = \"kivbcppsetupparameters begin var tactcount_setup 50 var noautostart_setup 0 "
        "var TR_params 3 var TR_text \\\"two words\\\" var StartCycles_setup 7 end\"\n";
    ASSERT_EQ(Run(Diagram(setup), {}, folder_ / "first.txt"), blockhost::RunSucceeded) << err_.str();
    EXPECT_EQ(Rows(), "1,0.5\n2,1\n");
    const std::string first = Read("first.txt");
    EXPECT_NE(first.find("kivbcppsetupparameters begin var tactcount_setup 50 var noautostart_setup 0 var "
                         "TR_params 3 var TR_text \"two words\" var StartCycles_setup 7 end"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("z91_model"), std::string::npos) << first;

    // Without the texts the block has its defaults; with them, the settings of the first run.
    ASSERT_EQ(Run(Diagram(), {}, {}), blockhost::RunSucceeded) << err_.str();
    EXPECT_EQ(Rows(), "1,1\n2,1\n");
    ASSERT_EQ(Run(Diagram(), folder_ / "first.txt", folder_ / "second.txt"), blockhost::RunSucceeded) << err_.str();
    EXPECT_EQ(Rows(), "1,0.5\n2,1\n");
    EXPECT_EQ(Read("second.txt"), first);
}

TEST_F(TabulatorRunTest, AnIterationCountSetInTheSetupWindowHoldsForTheRun) {
    ASSERT_EQ(Run(Diagram("setup = [\"int 2 = 50\", \"ok\"]\n"), {}, {}), blockhost::RunSucceeded) << err_.str();
    EXPECT_EQ(Rows(), "1,0.5\n2,1\n");
    // No point per step: the build starts and never computes a point.
    ASSERT_EQ(Run(Diagram("setup = [\"int 2 = 0\", \"ok\"]\n"), {}, {}), blockhost::RunSucceeded) << err_.str();
    EXPECT_EQ(Rows(), "1,0\n2,0\n");
}

TEST_F(TabulatorRunTest, ASavedIterationCountOfZeroComputesNothingAndIsSavedAsItStands) {
    const std::string setup = "saved_text = \"kivbcppsetupparameters begin var tactcount_setup 0 end\"\n";
    ASSERT_EQ(Run(Diagram(setup), {}, folder_ / "saved.txt"), blockhost::RunSucceeded) << err_.str();
    EXPECT_EQ(Rows(), "1,0\n2,0\n");
    EXPECT_NE(Read("saved.txt").find("kivbcppsetupparameters begin var tactcount_setup 0 var"), std::string::npos)
        << Read("saved.txt");
}

}  // namespace
