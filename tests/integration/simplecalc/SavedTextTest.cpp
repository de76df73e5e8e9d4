// What an evaluator7 block saves with itself and what loading gives back.
#include <gtest/gtest.h>

#include <string>

#include "abi/HostMeanings.h"
#include "host/SavedText.h"
#include "host/ServicesModels.h"
#include "host/ServicesSystem.h"
#include "tests/integration/simplecalc/SimpleCalcFixture.h"

namespace {

TEST_F(SimpleCalcTest, ANewBlockSavesItsTwoSettingsAndAReloadGivesThemBack) {
    host::HostBlock& calc = Evaluator("calc");
    const std::string fresh = host::SaveBlockText(calc);
    // The setup text first, then the copy of the model file that a user's save carries.
    EXPECT_EQ(fresh.substr(0, fresh.find("z91_model")),
              "kivbcppsetupparameters begin var TR_params 0 var TR_text \"\" end\n");
    EXPECT_NE(fresh.find("z91_model"), std::string::npos);

    host::LoadBlockText(calc, "kivbcppsetupparameters begin var TR_params 4 var TR_text \"two words\" end");
    const std::string saved = host::SaveBlockText(calc);
    host::HostBlock& copy = Evaluator("copy");
    host::LoadBlockText(copy, saved);
    EXPECT_EQ(host::SaveBlockText(copy), saved);
    EXPECT_NE(saved.find("var TR_params 4 var TR_text \"two words\" end"), std::string::npos) << saved;
}

struct LoadCase {
    const char* name;
    uint32_t flags;
    uint8_t start;
    bool textRect;
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadTest : public SimpleCalcTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTest, LoadingRaisesStartUnlessTheBlockMayNotStartItself) {
    host::HostBlock& calc = Evaluator("calc");
    calc.record.flags |= GetParam().flags;
    SetVariable<uint8_t>(calc, "Start", 0);
    host::LoadBlockText(calc, "kivbcppsetupparameters begin var TR_params 3 var TR_text shown end");
    EXPECT_EQ(GetVariable<uint8_t>(calc, "Start"), GetParam().start);
    // The tool offers the block appearance (its default answer), so a positive type draws the text.
    EXPECT_EQ((calc.record.flags & BLOCK_FLAG_TEXT_RECT) != 0, GetParam().textRect);
    EXPECT_EQ(calc.rectText.find("shown") != std::string::npos, GetParam().textRect) << calc.rectText;
}

INSTANTIATE_TEST_SUITE_P(Flags, LoadTest,
                         ::testing::Values(LoadCase{"MayStart", 0, 1, true},
                                           LoadCase{"NoStart", BLOCK_FLAG_NO_START, 0, true}),
                         [](const ::testing::TestParamInfo<LoadCase>& c) { return std::string(c.param.name); });

TEST_F(SimpleCalcTest, ATextWithoutSettingsLeavesThemAndAppliesTheSavedModelCopy) {
    host::HostBlock& calc = Evaluator("calc");
    host::LoadBlockText(calc, "kivbcppsetupparameters begin var TR_params 5 end");
    const std::string before = ReadText(ModelFile(calc));
    // A saved copy that differs from the model file replaces it, and the model is rebuilt.
    const std::string copyText = "V q V 1\nF\nTq\nX\nC\n|return q;\n}\n#ORDER#\nq";
    host::LoadBlockText(calc,
                        "z91_model \"" + std::string("V q V 1\\nF\\nTq\\nX\\nC\\n|return q;\\n}\\n#ORDER#\\nq") + "\"");
    EXPECT_NE(ReadText(ModelFile(calc)), before);
    EXPECT_EQ(ReadText(ModelFile(calc)), copyText);
    EXPECT_EQ(host::ExecutedCommands().size(), 1u);
    const std::string saved = host::SaveBlockText(calc);
    EXPECT_NE(saved.find("var TR_params 5 var TR_text \"\" end"), std::string::npos) << saved;
}

}  // namespace
