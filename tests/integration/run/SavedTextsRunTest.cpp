// Settings that persist between runs: a block set up by a scripted user keeps its settings in the
// texts a run saves, and a later run that loads them gives the block the same settings, through the
// host's real text writer and word reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "abi/HostMeanings.h"
#include "blockhost/RunCommand.h"
#include "blockhost/SavedTextsFile.h"
#include "host/Host.h"
#include "host/PathRoots.h"
#include "host/SavedText.h"
#include "host/ServicesModels.h"
#include "host/ServicesTemporaryFiles.h"
#include "tests/integration/run/RunFixture.h"

namespace {

namespace fs = std::filesystem;

class SavedTextsRunTest : public RunDiagramTest {
protected:
    std::string Csv() const { return Read("run.csv"); }
};

constexpr char Header[] = R"(steps = 1
[record]
scalars = ["p.Iterations", "p.NoAutoStart", "p.Appearance", "p.WaitCycles", "q.Iterations"]
[[blocks]]
name = "q"
plugin = "probesaved"
[[blocks]]
name = "p"
plugin = "probesaved"
)";

TEST_F(SavedTextsRunTest, SettingsMadeInSetupPersistThroughTheSavedTexts) {
    const std::string defaults = "step,p.Iterations,p.NoAutoStart,p.Appearance,p.WaitCycles,q.Iterations\n";
    ASSERT_EQ(Run(std::string(Header) + "setup = [\"int 2 = 500\", \"int 1 = 1\", \"int 3.2 = 0\", \"ok\"]\n", {},
                  folder_ / "saved.txt"),
              blockhost::RunSucceeded)
        << err_.str();
    const std::string afterSetup = Csv();
    EXPECT_EQ(afterSetup.substr(afterSetup.find('\n') + 1), "1,500,1,0,0,1000\n");

    // The later run has no setup: only the saved texts carry the settings.
    ASSERT_EQ(Run(Header, folder_ / "saved.txt", folder_ / "again.txt"), blockhost::RunSucceeded) << err_.str();
    EXPECT_EQ(Csv(), afterSetup);
    EXPECT_EQ(Read("again.txt"), Read("saved.txt")) << "saving what was loaded gives the same file";
    const blockhost::SavedTexts texts = blockhost::ReadSavedTextsFile(folder_ / "saved.txt");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].first, "p");
    EXPECT_EQ(texts[1].second,
              "kivbcppsetupparameters begin var tactcount_setup 500 var noautostart_setup 1 var TR_params 0 var "
              "TR_text \"\" var StartCycles_setup 0 end");
}

TEST_F(SavedTextsRunTest, ADiagramsTextAndAScriptThatCancels) {
    const std::string diagram = std::string(Header) +
                                "saved_text = \"kivbcppsetupparameters begin var tactcount_setup 0 var TR_params 4 "
                                "end\"\nsetup = [\"int 2 = 9\", \"cancel\"]\n";
    ASSERT_EQ(Run(diagram, {}, {}), blockhost::RunSucceeded) << err_.str();
    const std::string csv = Csv();
    EXPECT_EQ(csv.substr(csv.find('\n') + 1), "1,0,0,4,20,1000\n")
        << "a count of 0 loads as it stands; cancel keeps it";
}

TEST_F(SavedTextsRunTest, MistakesStopTheRunBeforeItStarts) {
    struct Case {
        const char* label;
        std::string diagram;
        std::string texts;  // saved.txt, loaded when not empty
        std::string message;
    };
    const Case cases[] = {
        {"a bad action", std::string(Header) + "setup = [\"press 1\"]\n", "",
         "diagram.toml:10: setup action \"press 1\""},
        {"setup not an array", std::string(Header) + "setup = \"ok\"\n", "", "diagram.toml:10: setup must be"},
        {"saved_text not a text", std::string(Header) + "saved_text = 1\n", "", "saved_text must be a text"},
        {"not a texts file", Header, "hello\n", "saved.txt:1: not a file of saved block texts"},
        {"a short text", Header, "blockhost saved texts 1\nblock p 10\nabc\n",
         "saved.txt:2: the text of block \"p\" is not 10 bytes"},
        {"a length too large to read", Header, "blockhost saved texts 1\nblock p 99999999999999999999999\n\n",
         "saved.txt:2: the length \"99999999999999999999999\" of the text of block \"p\" is too large"},
        {"a block the diagram lacks", Header, "blockhost saved texts 1\nblock z 0\n\n", "which the diagram does not"},
        {"a block twice", Header, "blockhost saved texts 1\nblock p 0\n\nblock p 0\n\n", "saved.txt:4: a second text"},
        {"another version", Header, "blockhost saved texts 12\n", "saved.txt:1: not a file of saved block texts"},
        {"no name", Header, "blockhost saved texts 1\nblock  0\n\n", "saved.txt:2: expected \"block NAME LENGTH\""},
        {"no length", Header, "blockhost saved texts 1\nblock p \n\n", "saved.txt:2: expected \"block NAME LENGTH\""},
        {"a length with more after it", Header, "blockhost saved texts 1\nblock p 3x\nabc\n",
         "saved.txt:2: expected \"block NAME LENGTH\""},
        // Within what a length may count, far beyond what the file holds: refused before any
        // memory is taken for it.
        {"a length beyond the file", Header,
         "blockhost saved texts 1\nblock p " +
             std::string(sizeof(std::size_t) > 4 ? "1000000000000000" : "4000000000") + "\n\n",
         "saved.txt:2: the text of block \"p\" is not "},
        // Lines are counted through the texts: the second entry starts on line 5.
        {"a block twice after a text of two lines", Header, "blockhost saved texts 1\nblock p 3\na\nb\nblock p 0\n\n",
         "saved.txt:5: a second text"},
    };
    for (const Case& c : cases) {
        fs::path load;
        if (!c.texts.empty()) load = Write("saved.txt", c.texts);
        EXPECT_EQ(Run(c.diagram, load, folder_ / "out.txt"), blockhost::RunRefused) << c.label;
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << c.label << ": " << err_.str();
        EXPECT_FALSE(fs::exists(folder_ / "out.txt")) << c.label;
    }
}

TEST_F(SavedTextsRunTest, TextsOfAnyBytesRoundTripThroughTheFile) {
    const blockhost::SavedTexts texts = {
        {"a", ""}, {"b", "line\nblock x 3\n\r\n\xcf\x01"}, {"c", std::string(1000, '\n')}};
    Write("t.txt", blockhost::FormatSavedTexts(texts));
    EXPECT_EQ(blockhost::ReadSavedTextsFile(folder_ / "t.txt"), texts);
}

// A model file's backup is one of the host's temporary files: it goes when its run ends, so that
// the next run's first change keeps a backup of its own and a revert goes back no further.
TEST_F(SavedTextsRunTest, TheBackupOfAModelFileEndsWithItsRun) {
    Write("p.mdl", "old model");
    const std::string diagram =
        "steps = 1\n[[blocks]]\nname = \"p\"\nplugin = \"probesaved\"\nmodel_file = \"p.mdl\"\n"
        "saved_text = \"kivbcppsetupparameters begin end z91_model \\\"new model\\\"\"\n";
    for (const char* run : {"first", "second"}) {
        Write("p.mdl", std::string("model before the ") + run + " run");
        ASSERT_EQ(Run(diagram, {}, {}), blockhost::RunSucceeded) << err_.str();
        EXPECT_EQ(Read("p.mdl"), "new model") << run;
        EXPECT_FALSE(fs::exists(folder_ / "p.res")) << run;
        EXPECT_EQ(host::RememberedTemporaryFileCount(), 0u) << run;
    }
}

// The host tells the block it is saving (2 = 10, 14 = 4) or loading a saved system (2 = 9) only
// for the length of the event: the block's model file travels in its text both ways.
TEST_F(SavedTextsRunTest, TheModelFileTravelsInTheSavedTextWhileTheHostSavesAndLoads) {
    host::Host& h = host::Host::Instance();
    host::PluginLibrary& plugin = h.LoadPlugin(fs::path(KIV_PLUGIN_DIR) / "probesaved.so");
    host::HostBlock& block = h.CreateBlock(plugin, "p");
    ASSERT_TRUE(host::SetPathRoots({"", "", folder_.string(), ""}));
    host::SetBlockModel(block.handle, {1, "$KIVINCLUDE$\\p.mdl", 5});
    host::SetModelModule(5, "a", "b");
    const std::string model = "model \"text\"\r\n\twith \\ and \xcf\r\n";
    Write("p.mdl", model);

    const std::string saved = host::SaveBlockText(block);
    EXPECT_NE(saved.find("\nz91_model \""), std::string::npos) << saved;
    EXPECT_EQ(host::Host::Instance().SystemInt(SYSTEM_INT_STATE), 0);
    EXPECT_EQ(host::Host::Instance().SystemInt(SYSTEM_INT_STORE_KIND), 0);

    Write("p.mdl", "edited since");
    host::LoadBlockText(block, saved);
    EXPECT_EQ(Read("p.mdl"), model);
    EXPECT_FALSE(fs::exists(folder_ / "p.res")) << "a loaded copy makes no backup";
    // The load is the outermost host action: its rebuild request is carried out when it returns.
    EXPECT_TRUE(host::TakePendingCommands().empty());
    EXPECT_EQ(host::ExecutedCommands().size(), 1u) << "one rebuild from the rewritten file";
    host::ForgetExecutedCommands();
    EXPECT_EQ(host::Host::Instance().SystemInt(SYSTEM_INT_STATE), 0);

    host::LoadBlockText(block, saved);
    EXPECT_TRUE(host::TakePendingCommands().empty());
    EXPECT_TRUE(host::ExecutedCommands().empty()) << "the same model again: nothing to rebuild";
}

}  // namespace

namespace {

// A model file holds at most 16 MiB, however its text comes: a copy saved with a block that is
// larger does not reach the model file, which stays as it was, and the run says so; one of exactly
// 16 MiB is written, and the next run of the diagram takes the file.
TEST_F(SavedTextsRunTest, AModelCopyLargerThanAModelFileMayHoldLeavesTheModelFileAsItWas) {
    const std::string diagram =
        "steps = 1\n[[blocks]]\nname = \"p\"\nplugin = \"probesaved\"\nmodel_file = \"p.mdl\"\n";
    const std::size_t most = std::size_t{16} << 20;
    struct Case {
        std::size_t copy;
        bool written;
    };
    for (const Case c : {Case{most + 1, false}, Case{most, true}}) {
        SCOPED_TRACE(c.copy);
        Write("p.mdl", "old model");
        const std::string copy(c.copy, 'm');
        Write("saved.txt", blockhost::FormatSavedTexts({{"p", "kivbcppsetupparameters begin end\nz91_model " + copy}}));
        ASSERT_EQ(Run(diagram, folder_ / "saved.txt", {}), blockhost::RunSucceeded) << err_.str();
        EXPECT_EQ(Read("p.mdl") == copy, c.written);
        if (!c.written) {
            EXPECT_EQ(Read("p.mdl"), "old model");
            EXPECT_NE(err_.str().find("larger than 16 MiB"), std::string::npos) << err_.str();
        }
        EXPECT_EQ(Run(diagram, {}, {}), blockhost::RunSucceeded) << "the next run: " << err_.str();
    }
}

}  // namespace
