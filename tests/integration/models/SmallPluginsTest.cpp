// Every small plug-in loads, answers its own structure only, carries its generation; and the two
// generations of one model compute the same outputs from the same inputs.
#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <string>
#include <vector>

#include "tests/integration/models/ModelBlock.h"

namespace {

using host::Host;

struct PluginCase {
    const char* plugin;
    const char* signature;
    // Decides which state of BLOCK_FLAG_BIT24 the test expects: clear when true, set when false.
    bool older;
};

// GoogleTest finds this through the argument's type; without it, a failing case would be shown as
// raw bytes.
void PrintTo(const PluginCase& c, std::ostream* os) {
    *os << c.plugin;
}

const PluginCase SmallPlugins[] = {
    {"recorderb", "{SSSDMDISII}", false},      {"recordera", "{SSSDMDISII}", true},
    {"flagrecorderb", "{SSSDMDIIIS}", false},  {"flagrecordera", "{SSSDMDIIIS}", true},
    {"limitrecordera", "{SSSDMDISIIS}", true}, {"smoothera", "{SSMDMD}", true},
    {"columnjoinb", "{SSMDMDMDS}", false},     {"selectorb", "{SSMDIMDMD}", false},
    {"accumulatorb", "{SSDDDDDSSS}", false},   {"accumulatora", "{SSDDDDDSSS}", true},
    {"columnmeana", "{SSMDD}", true},
};

class SmallPluginTest : public ModelTest, public ::testing::WithParamInterface<PluginCase> {};

TEST_P(SmallPluginTest, LoadsAnswersItsSignatureAndCarriesItsGeneration) {
    const PluginCase& c = GetParam();
    ModelBlock block(c.plugin);
    EXPECT_FALSE(block.Block().plugin->Incompatible());
    EXPECT_EQ(block.Block().description.Signature(), c.signature);
    EXPECT_NE(block.Block().record.modelObject, nullptr);
    // Both directions are checked: a newer plug-in without the flag fails, and so does an older
    // one with it.
    EXPECT_EQ((block.Block().record.flags & BLOCK_FLAG_BIT24) != 0, !c.older);

    std::string lower = c.signature;
    // The detour through unsigned char is needed because tolower is undefined for negative char
    // values.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::string signature = c.signature;
    // From "{SSMDD}" come the exact text, "{SSMDD}S" with a letter after the brace, "{ssmdd}", and
    // "{SSMD}" with the last letter gone. Only the first may be accepted, so a comparison that
    // ignores case or stops at a common prefix is caught.
    const struct {
        std::string text;
        int32_t result;
    } checks[] = {
        {signature, BLOCK_RESULT_NONE},
        {signature + "S", BLOCK_RESULT_MISMATCH},
        {lower, BLOCK_RESULT_MISMATCH},
        {signature.substr(0, signature.size() - 2) + "}", BLOCK_RESULT_MISMATCH},
    };
    for (const auto& check : checks)
        EXPECT_EQ(Host::Instance().SendEvent(block.Block(), BLOCK_EVENT_CHECK_VARIABLES,
                                             const_cast<char*>(check.text.c_str())),
                  check.result)
            << check.text;
}

// The plug-in name becomes part of the test name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(All, SmallPluginTest, ::testing::ValuesIn(SmallPlugins),
                         [](const auto& p) { return std::string(p.param.plugin); });

// The same scripted run on both generations of a model; every variable is compared after every
// step.
struct PairCase {
    const char* newer;
    const char* older;
    // Applied once, before the first step.
    Inputs initial;
    // One entry per step, applied just before it; a variable that an entry leaves out keeps
    // whatever the block holds.
    std::vector<Inputs> steps;
};

void PrintTo(const PairCase& c, std::ostream* os) {
    *os << c.newer << " and " << c.older;
}

// With WarmUp starting at 0, steps 1 and 2 only warm up, steps 3 and 4 append rows, and step 5
// appends and then clears. Steps 6 and 7 warm up again, and step 8 records -0.0, whose sign
// survives in the hexadecimal text.
const std::vector<Inputs> RecorderScript = {
    {{"Input", 1.5}}, {{"Input", 2.5}}, {{"Input", -3.25}}, {{"Input", 1e300}}, {{"Input", 0.1}, {"Clear", 1}},
    {{"Input", 7}},   {{"Input", 8}},   {{"Input", -0.0}},
};

// The empty first entry steps on the initial values alone. NaN goes into Limit at step 8 and into
// State at step 9, where Limit is a number again, so each is tried separately.
const std::vector<Inputs> AccumulatorScript = {
    {},
    {{"Step", 1}},
    {{"Step", 1}},
    {{"Step", 1}, {"Increment", 0.7}},
    {{"Step", 1}},
    {{"Reset", 1}},
    {{"Step", 1}, {"Reset", 1}},
    {{"Limit", std::numeric_limits<double>::quiet_NaN()}},
    {{"Limit", 10}, {"Reset", 1}, {"State", std::numeric_limits<double>::quiet_NaN()}},
    {{"Step", 1}, {"Increment", -5}},
};

// The scripts are copied in while the program starts, in order of definition, so they must stay
// above this table. Starting WarmUp at -1 delays the first row of the second pair from step 3 to
// step 4.
const PairCase GenerationPairs[] = {
    {"recorderb", "recordera", {}, RecorderScript},
    {"flagrecorderb", "flagrecordera", {{"WarmUp", -1}}, RecorderScript},
    {"accumulatorb",
     "accumulatora",
     {{"InitialValue", 0.5}, {"Limit", 2}, {"Increment", 0.5}, {"Ready", 1}},
     AccumulatorScript},
};

class GenerationPairTest : public ModelTest, public ::testing::WithParamInterface<PairCase> {};

TEST_P(GenerationPairTest, BothGenerationsComputeTheSame) {
    const PairCase& c = GetParam();
    // Both blocks live in the same host, under different names.
    ModelBlock newer(c.newer, "newer");
    ModelBlock older(c.older, "older");
    Apply(newer, c.initial);
    Apply(older, c.initial);
    for (std::size_t step = 0; step < c.steps.size(); ++step) {
        Apply(newer, c.steps[step]);
        Apply(older, c.steps[step]);
        EXPECT_EQ(newer.Step(), BLOCK_RESULT_NONE);
        EXPECT_EQ(older.Step(), BLOCK_RESULT_NONE);
        // Snapshots hold names as well as values, so the two generations must also describe the
        // same variables in the same order. Comparing text lets a NaN match a NaN, and the
        // assertion stops at the first step that differs, before the difference spreads to later
        // ones.
        ASSERT_EQ(newer.Snapshot(), older.Snapshot()) << "after step " << step + 1;
    }
}

// Tests are named after the newer plug-in alone, so it can appear in just one pair.
INSTANTIATE_TEST_SUITE_P(Pairs, GenerationPairTest, ::testing::ValuesIn(GenerationPairs),
                         [](const auto& p) { return std::string(p.param.newer); });

}  // namespace
