// The calculation step and the table builder: when a build starts, how it is spread over steps,
// what it leaves in the outputs, and how it ends when the inputs or the host's storage do not
// allow a table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "abi/HostMeanings.h"
#include "framework/HugeDouble.h"
#include "host/BlockDescription.h"
#include "host/CallLog.h"
#include "host/ServicesCalc.h"
#include "models/shared/CalculatorDeliverable.h"
#include "platform/TickCount.h"
#include "plugins/tabulator9/Instance.h"
#include "plugins/tabulator9/UserFunction.h"
#include "tests/unit/tablecalc/TabulatorBlock.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr char OutOfMemoryEnd[] = "\nOut of memory (0)";
constexpr char UnknownModeEnd[] = "\nInternal error: unknown mode";

// tabulator9 over x from min to max, y 0.5, a 1, b 2, c 0, k 1, every step permitted.
void Prepare(TabulatorBlock& tab, double min = 0.0, double max = 1.0, double step = 0.1) {
    tab.Set("Arg_min", min);
    tab.Set("Arg_max", max);
    tab.Set("Arg_step", step);
    tab.Set("y", 0.5);
    tab.Set("a", 1.0);
    tab.Set("b", 2.0);
    tab.Set("c", 0.0);
    tab.Set("k", 1.0);
    tab.Set("Permissions_changed", 1);
}

double Tabulator9At(double x, double y) {
    const double record[tabulator9::ArgumentCount] = {x, y, 1.0, 2.0, 0.0, 1.0};
    return tabulator9::MainFunction(record);
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct Outputs {
    int calculated, completed, finished, started, error, mode;
    double progress;
    bool operator==(const Outputs&) const = default;
};

Outputs OutputsOf(const TabulatorBlock& tab) {
    return {static_cast<int>(tab.Get("Calculated")),
            static_cast<int>(tab.Get("Completed")),
            static_cast<int>(tab.Get("Finished")),
            static_cast<int>(tab.Get("Started")),
            static_cast<int>(tab.Get("Error")),
            static_cast<int>(tab.Get("Mode")),
            tab.Get("Progress")};
}

void PrintTo(const Outputs& o, std::ostream* os) {
    *os << "{Calculated " << o.calculated << ", Completed " << o.completed << ", Finished " << o.finished
        << ", Started " << o.started << ", Error " << o.error << ", Mode " << o.mode << ", Progress " << o.progress
        << "}";
}

constexpr Outputs Done{1, 1, 1, 1, 0, 0, 1.0};

TEST_F(TableCalcTest, ANewBlockBuildsItsWholeTableAtItsFirstStepThenRebuildsOnAChange) {
    TabulatorBlock tab(Tabulator9);
    Prepare(tab);
    host::CallLog::Instance().Clear();
    tab.Step();

    // The outputs are emptied, the grid allocated, the Table sized once and the grid released.
    // (The grid gives back its empty buffer each time it is cleared.)
    const std::vector<std::string> expected = {
        "kivGetVarArrayAccessData", "kivResizeVarArray", "kivFree", "kivFree", "kivFree", "kivFree", "kivAllocate",
        "kivGetVarArrayAccessData", "kivResizeVarArray", "kivFree"};
    EXPECT_EQ(host::CallLog::Instance().Names(), expected);
    const host::ServiceCall& resize = host::CallLog::Instance().Calls()[8];
    EXPECT_EQ(std::vector<std::string>(resize.args.begin() + 1, resize.args.end()),
              (std::vector<std::string>{"11", "2", "0"}));

    EXPECT_EQ(OutputsOf(tab), Done);
    EXPECT_EQ(tab.Get("Ready"), 1);
    EXPECT_EQ(tab.Get("Start"), 1);  // raised on the finishing step too
    ASSERT_EQ(tab.TableRows(), 11);
    ASSERT_EQ(tab.TableCols(), 2);
    const std::vector<double> table = tab.Table();
    for (std::size_t i = 0; i < 11; ++i) {
        const double x = i == 10 ? 1.0 : 0.0 + static_cast<double>(i) * 0.1;
        EXPECT_EQ(table[2 * i], x) << "row " << i;
        EXPECT_EQ(table[2 * i + 1], Tabulator9At(x, 0.5)) << "row " << i;
    }

    // A changed y is seen on the next step with Inputs_changed and builds a new table.
    tab.Set("y", 0.2);
    tab.Set("Inputs_changed", 1);
    tab.Set("Started", 0);
    tab.Step();
    EXPECT_EQ(OutputsOf(tab), Done);
    EXPECT_EQ(tab.Table()[2 * 5 + 1], Tabulator9At(0.5, 0.2));
}

TEST_F(TableCalcTest, ABuildIsSpreadOverStepsOfAtMostTheIterationsSetting) {
    TabulatorBlock tab(Tabulator9);
    Prepare(tab, 0.0, 4999.0, 1.0);
    ASSERT_EQ(tab.Model().tactcount_setup, 1000);
    const double progress[] = {0.2, 0.4, 0.6, 0.8, 1.0};
    for (int s = 0; s < 5; ++s) {
        tab.Set("Start", 0);
        tab.Step();
        EXPECT_EQ(tab.Get("Progress"), progress[s]) << "step " << s + 1;
        EXPECT_EQ(tab.Get("Start"), 1) << "step " << s + 1;
        EXPECT_EQ(tab.Get("Ready"), 1) << "step " << s + 1;
        EXPECT_EQ(tab.Get("Finished"), s == 4 ? 1 : 0) << "step " << s + 1;
        EXPECT_EQ(tab.Get("Mode"), s == 4 ? 0 : 1) << "step " << s + 1;
    }
    EXPECT_EQ(tab.TableRows(), 5000);
    EXPECT_EQ(tab.Table()[2 * 4999 + 1], Tabulator9At(4999.0, 0.5));
}

TEST_F(TableCalcTest, NoPointsPerStepStartsABuildThatNeverComputesAPoint) {
    for (const int32_t count : {0, -3}) {
        TabulatorBlock tab(Tabulator9);
        Prepare(tab);
        tab.Model().tactcount_setup = count;
        for (int s = 1; s <= 3; ++s) {
            tab.Set("Start", 0);
            tab.Step();
            EXPECT_EQ(tab.Get("Started"), 1) << count << " step " << s;
            EXPECT_EQ(tab.Get("Mode"), 1) << count << " step " << s;
            EXPECT_EQ(tab.Get("Ready"), 1) << count << " step " << s;
            EXPECT_EQ(tab.Get("Start"), 1) << count << " step " << s;
            EXPECT_EQ(tab.Get("Progress"), 0.0) << count << " step " << s;
            EXPECT_EQ(tab.Model().PointsDone, 0.0) << count << " step " << s;
        }
        ASSERT_EQ(tab.TableRows(), 11);
        EXPECT_EQ(tab.Table()[20], 1.0) << "the arguments are written when the build starts";
    }
}

TEST_F(TableCalcTest, AStepStopsComputingOnceItsTimeIsOverTwoSeconds) {
    const FakeTicks ticks(700);  // every reading of the clock is 700 ms later
    TabulatorBlock tab(Tabulator9);
    Prepare(tab);
    tab.Step();
    // 700, 1400, 2100 ms after the portion began: the third point ends the portion.
    EXPECT_EQ(tab.Model().PointsDone, 3.0);
    EXPECT_EQ(tab.Get("Mode"), 1);
    EXPECT_DOUBLE_EQ(tab.Get("Progress"), 3.0 / 11.0);
    tab.Step();
    EXPECT_EQ(tab.Model().PointsDone, 6.0);
}

// The clock is read after every point: a portion of 1000 fast points reads it 1000 times besides
// the build's start, the portion's start and Elapsed, and a tick of 200 ms a reading ends the
// portion after the eleventh point, whose reading is the first past 2000 ms.
TEST_F(TableCalcTest, TheClockIsReadAfterEveryPoint) {
    static uint32_t readings = 0;
    readings = 0;
    platform::SetTickSource([]() -> uint32_t { return ++readings, 0u; });
    TabulatorBlock tab(Tabulator9);
    Prepare(tab, 0.0, 4999.0, 1.0);
    tab.Step();
    platform::SetTickSource(nullptr);
    EXPECT_EQ(tab.Model().PointsDone, 1000.0);
    EXPECT_EQ(readings, 1003u);

    const FakeTicks ticks(200);
    tab.Set("Start_param", 1);
    tab.Step();
    EXPECT_EQ(tab.Model().PointsDone, 11.0);
    EXPECT_EQ(tab.Get("Mode"), 1);
}

// A slow build after a fast one is cut as soon as its time is up.
TEST_F(TableCalcTest, ANewBuildReadsTheClockAfterItsFirstPointAgain) {
    TabulatorBlock tab(Tabulator9);
    Prepare(tab, 0.0, 4999.0, 1.0);
    {
        const FakeTicks stalled(0);
        tab.Step();
        tab.Step();
        ASSERT_EQ(tab.Model().PointsDone, 2000.0);
    }
    const FakeTicks ticks(700);
    tab.Set("Start_param", 1);
    tab.Step();
    EXPECT_EQ(tab.Model().PointsDone, 3.0);
    EXPECT_EQ(tab.Get("Mode"), 1);
}

TEST_F(TableCalcTest, AZeroPermissionPausesTheBuildWhichResumesWhereItStopped) {
    TabulatorBlock tab(Tabulator9);
    Prepare(tab, 0.0, 2999.0, 1.0);
    tab.Step();
    ASSERT_EQ(tab.Model().PointsDone, 1000.0);

    tab.SetPermissions(1, 3, {1, 0, 1});
    tab.Set("Permissions_changed", 1);
    tab.Set("Start", 0);
    tab.Step();
    EXPECT_EQ(tab.Get("Permitted"), 0);
    EXPECT_EQ(tab.Get("Ready"), 0);
    EXPECT_EQ(tab.Get("Start"), 0);
    EXPECT_EQ(tab.Model().PointsDone, 1000.0);

    tab.SetPermissions(1, 3, {1, 1, 1});
    tab.Set("Permissions_changed", 1);
    tab.Step();
    EXPECT_EQ(tab.Get("Permitted"), 1);
    EXPECT_EQ(tab.Model().PointsDone, 2000.0);
    EXPECT_EQ(tab.Get("Progress"), 2000.0 / 3000.0);
}

// One zero anywhere forbids the step, in the last element as much as in the first.
TEST_F(TableCalcTest, AZeroInAnyPermissionElementForbidsTheStep) {
    struct {
        int32_t rows, cols;
        std::vector<uint8_t> elements;
        int permitted;
    } const cases[] = {
        {1, 3, {1, 1, 0}, 0},    {1, 1, {0}, 0},       {1, 3, {0, 1, 1}, 0},
        {2, 2, {1, 1, 1, 0}, 0}, {1, 3, {1, 1, 1}, 1}, {1, 1, {1}, 1},
    };
    for (const auto& c : cases) {
        TabulatorBlock tab(Tabulator9);
        Prepare(tab);
        tab.SetPermissions(c.rows, c.cols, c.elements);
        tab.Step();
        const std::string matrix = ::testing::PrintToString(c.elements);
        EXPECT_EQ(tab.Get("Permitted"), c.permitted) << matrix;
        EXPECT_EQ(tab.Get("Started"), c.permitted) << matrix;
        EXPECT_EQ(tab.Get("Ready"), c.permitted) << matrix;
        EXPECT_EQ(tab.Get("Permissions_changed"), 0) << matrix;
    }
}

// A request answered from the table that is there measured no build: Elapsed reads 0.0 whatever
// the last build took.
TEST_F(TableCalcTest, ARequestAnsweredFromTheTableSetsElapsedToZero) {
    const FakeTicks ticks(700);
    TabulatorBlock tab(Tabulator9);
    Prepare(tab);
    tab.Set("Inputs_changed", 1);
    for (int s = 0; s < 11 && tab.Get("Finished") == 0; ++s) tab.Step();
    ASSERT_EQ(tab.Get("Finished"), 1);
    ASSERT_GT(tab.Get("Elapsed"), 0.0);
    tab.Set("Started", 0);
    tab.Set("Inputs_changed", 1);
    tab.Step();
    EXPECT_EQ(tab.Get("Started"), 0);
    EXPECT_EQ(tab.Get("Ready"), 1);
    EXPECT_EQ(tab.Get("Elapsed"), 0.0);
}

// Every step that computes a portion marks the record's flags, the step that finishes the build
// too; a step answered without a build does not.
TEST_F(TableCalcTest, EveryBuildPortionSetsFlagBit19) {
    TabulatorBlock tab(Tabulator9);
    Prepare(tab, 0.0, 2999.0, 1.0);
    tab.Set("Inputs_changed", 1);
    for (int s = 1; s <= 3; ++s) {
        tab.Record().flags &= ~BLOCK_FLAG_BIT19;
        tab.Step();
        EXPECT_NE(tab.Record().flags & BLOCK_FLAG_BIT19, 0u) << "step " << s;
    }
    ASSERT_EQ(tab.Get("Finished"), 1);
    tab.Record().flags &= ~BLOCK_FLAG_BIT19;
    tab.Set("Inputs_changed", 1);
    tab.Step();
    EXPECT_EQ(tab.Record().flags & BLOCK_FLAG_BIT19, 0u) << "answered from the table";
}

// The start rules: whether a step builds, and how it answers a request without building.
struct StartCase {
    const char* name;
    int commandMode;
    bool inputChange;  // a watched input changed (with Inputs_changed)
    int startCmd;
    bool builds;
    bool answered;  // Finished, Completed and Ready raised without a build
    int startCmdAfter;
};

const StartCase StartCases[] = {
    {"AutomaticBuildsOnAChange", 0, true, 0, true, false, 0},
    {"AutomaticAnswersAnUnchangedRequest", 0, false, 0, false, true, 0},
    {"AutomaticAnswersAStartCommandAndKeepsIt", 0, false, 1, false, true, 1},
    {"AutomaticBuildsOnAChangeWithACommand", 0, true, 1, true, false, 0},
    {"CommandModeWaitsForTheCommand", 1, true, 0, false, false, 0},
    {"CommandModeBuildsOnCommandAfterAChange", 1, true, 1, true, false, 0},
    {"CommandModeAnswersNothingWithNothingToRecompute", 1, false, 1, false, false, 0},
};

class StartRuleTest : public TableCalcTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartRuleTest, AfterAFinishedBuild) {
    const StartCase& c = GetParam();
    TabulatorBlock tab(Tabulator9);
    Prepare(tab);
    tab.Set("Inputs_changed", 1);
    tab.Step();  // the new block's own build, which stores the copies of the watched inputs
    tab.Model().noautostart_setup = c.commandMode;
    tab.Set("Finished", 0);
    tab.Set("Completed", 0);
    tab.Set("Started", 0);
    tab.Set("Inputs_changed", 1);
    if (c.inputChange) tab.Set("y", 0.25);
    tab.Set("Start_cmd", c.startCmd);
    tab.Step();
    EXPECT_EQ(tab.Get("Started"), c.builds ? 1 : 0);
    EXPECT_EQ(tab.Get("Finished") == 1, c.builds || c.answered);
    EXPECT_EQ(tab.Get("Ready") == 1, c.builds || c.answered);
    EXPECT_EQ(tab.Get("Start_cmd"), c.startCmdAfter);
    if (c.builds) {
        EXPECT_EQ(tab.Table()[2 * 5 + 1], Tabulator9At(0.5, 0.25));
    }
    if (!c.builds && c.inputChange) {
        // The change is remembered: the next command builds it.
        EXPECT_EQ(tab.Model().RecalcNeeded, 1);
        tab.Set("Start_cmd", 1);
        tab.Step();
        EXPECT_EQ(tab.Get("Started"), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(TableCalc, StartRuleTest, ::testing::ValuesIn(StartCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(TableCalcTest, OnlyNumbersThatDifferFromTheStoredCopyCountAsChanges) {
    TabulatorBlock tab(Tabulator9);
    Prepare(tab);
    tab.Set("Inputs_changed", 1);
    tab.Step();  // stores the copies and builds
    struct {
        const char* why;
        double y, a;
        bool reset;  // a calculation reset before the step
        bool rebuilds;
    } const steps[] = {
        {"the same values", 0.5, 1.0, false, false},
        {"a NaN is never a change", NaN, 1.0, false, false},
        {"a change of a stores the NaN of y as its copy", NaN, 3.0, false, true},
        {"a number after a stored NaN is no change", 0.5, 3.0, false, false},
        {"nor is any later number", 0.25, 3.0, false, false},
        {"until another input changes and the copies are replaced", 0.25, 4.0, false, true},
        {"then y counts again", 0.5, 4.0, false, true},
        {"the host's missing value is a number like any other", HugeDouble, 4.0, false, true},
        {"a NaN stored again", NaN, 5.0, false, true},
        {"a reset replaces the stored NaN", 0.5, 5.0, true, true},
    };
    for (const auto& s : steps) {
        if (s.reset) tab.Send(BLOCK_EVENT_CALC_RESET);
        tab.Set("y", s.y);
        tab.Set("a", s.a);
        tab.Set("Inputs_changed", 1);
        tab.Set("Started", 0);
        tab.Step();
        EXPECT_EQ(tab.Get("Started"), s.rebuilds ? 1 : 0) << s.why;
        if (!s.rebuilds) {
            EXPECT_EQ(tab.Get("Finished"), 1) << s.why << ": answered from the table that is there";
        }
    }
}

TEST_F(TableCalcTest, TheIntegrationSettingsAreNotWatched) {
    TabulatorBlock tab(Tabulator10);
    tab.Set("Arg_min", 0.0);
    tab.Set("Arg_max", 0.0);  // one point
    tab.Set("z91_1E100000_max", 1.0);
    tab.Set("z91_1E100000_step", 0.5);
    tab.Set("Permissions_changed", 1);
    tab.Set("Inputs_changed", 1);
    tab.Step();
    tab.Set("Started", 0);
    tab.Set("z91_1E100000_step", 0.25);
    tab.Set("Inputs_changed", 1);
    tab.Step();
    EXPECT_EQ(tab.Get("Started"), 0);
    EXPECT_EQ(tab.Get("Finished"), 1);  // the request is answered from the table that is there
    tab.Set("xmax", 2.0);
    tab.Set("Inputs_changed", 1);
    tab.Step();
    EXPECT_EQ(tab.Get("Started"), 1);
}

// Every watched input is fed by a link, so that each one counted as changed is offered to the
// receiver on the block's function output: one call each, in the order of the stored copies.
TEST_F(TableCalcTest, ACalculationResetMakesEveryWatchedInputAChange) {
    TabulatorBlock tab(Tabulator9);
    Prepare(tab);
    host::Host& host = host::Host::Instance();
    host::BlockDescription feeder;
    feeder.model = "Feeder";
    feeder.variables = {{"Source", "D", host::Direction::Output}};
    host::BlockDescription receiving;
    receiving.model = "Receiver";
    receiving.variables = {{"FuncIn", "C", host::Direction::Input}};
    const KivHandle receiver = host.CreateBareBlock(receiving, "receiver").handle;
    const host::BlockDescription& own = tab.Block().description;
    host.AddLink(tab.Block().handle, *own.Find("FuncOut"), receiver, 0);
    const char* watched[] = {"y", "a", "b", "c", "k", "Arg_min", "Arg_max", "Arg_step"};
    for (const char* input : watched)
        host.AddLink(host.CreateBareBlock(feeder, std::string("feed_") + input).handle, 0, tab.Block().handle,
                     *own.Find(input));
    tab.Send(BLOCK_EVENT_SCAN_LINKS);
    const auto offers = [] {
        std::size_t calls = 0;
        for (const host::ServiceCall& call : host::CallLog::Instance().Calls())
            if (call.name == "kivCallBlockFunction") ++calls;
        return calls;
    };

    tab.Set("Inputs_changed", 1);
    tab.Step();
    host::CallLog::Instance().Clear();
    tab.Set("Inputs_changed", 1);
    tab.Set("Started", 0);
    tab.Step();
    ASSERT_EQ(offers(), 0u) << "nothing changed";
    EXPECT_EQ(tab.Get("Started"), 0);

    tab.Send(BLOCK_EVENT_CALC_RESET);
    for (double stored : tab.Model().StoredInputs) EXPECT_EQ(stored, HugeDouble);
    host::CallLog::Instance().Clear();
    tab.Set("Inputs_changed", 1);
    tab.Step();
    EXPECT_EQ(offers(), std::size(watched)) << "each watched input offered once";
    EXPECT_EQ(tab.Get("Started"), 1);

    // An input that holds the marker itself is no change after a reset.
    tab.Send(BLOCK_EVENT_CALC_RESET);
    tab.Set("c", HugeDouble);
    host::CallLog::Instance().Clear();
    tab.Set("Inputs_changed", 1);
    tab.Step();
    EXPECT_EQ(offers(), std::size(watched) - 1);
}

TEST_F(TableCalcTest, CalculationStartRaisesStartAndOnAFreshHostAsksForATable) {
    TabulatorBlock tab(Tabulator9);
    host::CalcState& calc = host::HostCalcState();
    for (const bool neverStarted : {true, false}) {
        calc.neverStarted = neverStarted;
        tab.Model().RecalcNeeded = 0;
        tab.Set("Start", 0);
        tab.Send(BLOCK_EVENT_CALC_START);
        EXPECT_EQ(tab.Get("Start"), 1);
        EXPECT_EQ(tab.Model().RecalcNeeded, neverStarted ? 1 : 0);
    }
}

// Ranges that give no usable table end the build in error with an empty Table, rather than
// tabulating a point that the inputs never asked for.
struct BadRange {
    const char* name;
    double min, max, step;
};
void PrintTo(const BadRange& r, std::ostream* os) {
    *os << r.name;
}

const BadRange BadRanges[] = {
    {"MinMissing", HugeDouble, 1.0, 0.1},
    {"MinNaN", NaN, 1.0, 0.1},
    {"TooManyPointsForACount", 0.0, 1.0, 1e-12},
};

class BadRangeTest : public TableCalcTest, public ::testing::WithParamInterface<BadRange> {};

TEST_P(BadRangeTest, EndsInErrorWithAnEmptyTable) {
    TabulatorBlock tab(Tabulator9);
    Prepare(tab, GetParam().min, GetParam().max, GetParam().step);
    tab.Set("Inputs_changed", 1);  // the copies of the inputs are stored
    tab.Step();
    EXPECT_EQ(tab.Get("Error"), 1);
    EXPECT_EQ(tab.Get("Finished"), 1);
    EXPECT_EQ(tab.Get("Mode"), 0);
    EXPECT_EQ(tab.TableRows(), 0);
    EXPECT_EQ(tab.TableCols(), 0);
    EXPECT_TRUE(host::Host::Instance().MessageBoxes().empty());

    // A request with nothing to recompute is answered from the empty table: still the failure.
    for (int s = 1; s <= 2; ++s) {
        tab.Set("Inputs_changed", 1);
        tab.Set("Finished", 0);
        tab.Step();
        EXPECT_EQ(tab.Get("Finished"), 1) << "step " << s;
        EXPECT_EQ(tab.Get("Ready"), 1) << "step " << s;
        EXPECT_EQ(tab.Get("Error"), 1) << "step " << s;
    }
    // Until a build succeeds (y changes too: a stored NaN minimum hides the new one).
    Prepare(tab);
    tab.Set("y", 0.25);
    tab.Set("Inputs_changed", 1);
    tab.Step();
    EXPECT_EQ(OutputsOf(tab), Done);
    tab.Set("Inputs_changed", 1);
    tab.Step();
    EXPECT_EQ(tab.Get("Error"), 0);
    EXPECT_EQ(tab.Get("Finished"), 1);
}

// The failure replaces what a finished build left: its Progress of 1.0 as well as its table.
TEST_P(BadRangeTest, AfterAFinishedBuildTakesProgressBackToZero) {
    TabulatorBlock tab(Tabulator9);
    Prepare(tab);
    tab.Step();
    ASSERT_EQ(OutputsOf(tab), Done);
    tab.Set("Arg_min", GetParam().min);
    tab.Set("Arg_max", GetParam().max);
    tab.Set("Arg_step", GetParam().step);
    tab.Set("y", 0.25);  // a stored NaN minimum would hide a change of its own
    tab.Set("Inputs_changed", 1);
    tab.Step();
    EXPECT_EQ(tab.Get("Error"), 1);
    EXPECT_EQ(tab.Get("Progress"), 0.0);
    EXPECT_EQ(tab.TableRows(), 0);
}

INSTANTIATE_TEST_SUITE_P(TableCalc, BadRangeTest, ::testing::ValuesIn(BadRanges),
                         [](const auto& test) { return std::string(test.param.name); });

// The last point is always the maximum: a remainder of the range of exactly a tenth of the step
// moves the last regular point onto it, and only a larger one adds a point there.
TEST_F(TableCalcTest, OnlyARemainderOverATenthOfTheStepAddsAPoint) {
    struct {
        double max;
        std::vector<double> arguments;
    } const cases[] = {{11.0, {0.0, 11.0}}, {11.5, {0.0, 10.0, 11.5}}, {10.5, {0.0, 10.5}}};
    for (const auto& c : cases) {
        TabulatorBlock tab(Tabulator9);
        Prepare(tab, 0.0, c.max, 10.0);
        tab.Step();
        std::vector<double> arguments;
        const std::vector<double> table = tab.Table();
        for (std::size_t i = 0; i < table.size(); i += 2) arguments.push_back(table[i]);
        EXPECT_EQ(arguments, c.arguments) << "max " << c.max;
    }
}

TEST_F(TableCalcTest, ADegenerateRangeIsOnePointAtItsMinimum) {
    TabulatorBlock tab(Tabulator9);
    Prepare(tab, 0.25, 0.25, 0.1);
    tab.Step();
    EXPECT_EQ(OutputsOf(tab), Done);
    EXPECT_EQ(tab.Table(), (std::vector<double>{0.25, Tabulator9At(0.25, 0.5)}));
}

TEST_F(TableCalcTest, ATableTheHostCannotHoldEndsInErrorAndIsTriedAgain) {
    TabulatorBlock tab(Tabulator9);
    Prepare(tab);
    // The inputs are stored at this step, so that the next step's request changes none of them.
    tab.Set("Inputs_changed", 1);
    // The first request is the empty Table's own block, the second the room for the rows.
    host::Host::Instance().FailMatrixAllocation(2);
    tab.Step();
    ASSERT_EQ(host::Host::Instance().MessageBoxes().size(), 1u);
    EXPECT_TRUE(EndsWith(host::Host::Instance().MessageBoxes()[0].text, OutOfMemoryEnd));
    EXPECT_EQ(host::Host::Instance().MessageBoxes()[0].flags, MESSAGE_BOX_ERROR);
    EXPECT_EQ(host::CallLog::Instance().Count("kivStopCalc"), 1u);
    EXPECT_EQ(tab.TableRows(), 0);
    EXPECT_EQ(tab.Get("Mode"), 0);
    EXPECT_EQ(tab.Get("Error"), 1);
    EXPECT_EQ(tab.Get("Finished"), 0);

    // No "finished" on the empty table: the next step builds it.
    tab.Set("Inputs_changed", 1);
    tab.Step();
    EXPECT_EQ(OutputsOf(tab), Done);
    EXPECT_EQ(tab.TableRows(), 11);
}

TEST_F(TableCalcTest, AGridTooLargeForTheHostIsOutOfMemory) {
    TabulatorBlock tab(Tabulator9);
    Prepare(tab, 0.0, 536870912.0, 1.0);  // 2^29 + 1 points
    tab.Step();
    ASSERT_EQ(host::Host::Instance().MessageBoxes().size(), 1u);
    EXPECT_TRUE(EndsWith(host::Host::Instance().MessageBoxes()[0].text, OutOfMemoryEnd));
    EXPECT_EQ(tab.TableRows(), 0);
    EXPECT_EQ(tab.Get("Mode"), 0);
    EXPECT_EQ(tab.Get("Error"), 1);
}

TEST_F(TableCalcTest, AnUnknownModeStopsTheCalculationAndEmptiesTheTable) {
    TabulatorBlock tab(Tabulator9);
    Prepare(tab);
    tab.Step();
    tab.Set("Mode", 7);
    tab.Step();
    ASSERT_EQ(host::Host::Instance().MessageBoxes().size(), 1u);
    EXPECT_TRUE(EndsWith(host::Host::Instance().MessageBoxes()[0].text, UnknownModeEnd));
    EXPECT_EQ(host::CallLog::Instance().Count("kivStopCalc"), 1u);
    EXPECT_EQ(tab.Get("Mode"), 0);
    EXPECT_EQ(tab.TableRows(), 0);
}

// Mode lives in the block's storage; a Mode of 1 that no build of this block set has nothing
// behind it, and a build whose Table was changed under it cannot go on writing.
TEST_F(TableCalcTest, BuildingModeWithoutABuildWritesNothing) {
    TabulatorBlock tab(Tabulator9);
    Prepare(tab);
    tab.Step();
    const std::vector<double> table = tab.Table();
    tab.Set("Mode", 1);
    tab.Step();
    EXPECT_EQ(tab.Get("Mode"), 0);
    EXPECT_EQ(tab.Table(), table);
    EXPECT_FALSE(tab.Model().Building());
}

TEST_F(TableCalcTest, ABuildWhoseTableChangedUnderItStops) {
    TabulatorBlock tab(Tabulator9);
    Prepare(tab, 0.0, 2999.0, 1.0);
    tab.Step();
    ASSERT_EQ(tab.Get("Mode"), 1);
    ASSERT_TRUE(host::Host::Instance().ResizeMatrix(tab.Block().VariableAddress("Table"), 2, 2, true));
    tab.Step();
    EXPECT_EQ(tab.Get("Mode"), 0);
    EXPECT_FALSE(tab.Model().Building());
    EXPECT_EQ(tab.TableRows(), 2);
}

TEST_F(TableCalcTest, AStartDuringABuildDropsItAndStartsAgain) {
    TabulatorBlock tab(Tabulator9);
    Prepare(tab, 0.0, 2999.0, 1.0);
    tab.Step();
    tab.Set("Arg_max", 9.0);
    tab.Set("Inputs_changed", 1);
    tab.Step();
    EXPECT_EQ(OutputsOf(tab), Done);
    EXPECT_EQ(tab.TableRows(), 10);
}

// tabulator9's function, throwing a standard exception between 0.25 and 0.45 and something that
// is no standard exception between 0.65 and 0.85.
bool ThrowsAt(double x) {
    return (x > 0.25 && x < 0.45) || (x > 0.65 && x < 0.85);
}

double ThrowingTabulator9(const double* record) {
    const double x = record[tabulator9::SlotOf("x")];
    if (x > 0.25 && x < 0.45) throw std::runtime_error("the model text failed");
    if (ThrowsAt(x)) throw 7;
    return tabulator9::MainFunction(record);
}

constexpr CalculatorInstance ThrowingInstance = [] {
    CalculatorInstance instance = tabulator9::Instance;
    instance.mainFunction = ThrowingTabulator9;
    return instance;
}();

int32_t ThrowingEntry(uint32_t event, BlockRecord* record, void* extra) {
    return RunBlockEntryPoint<CalculatorDeliverable<TableCalcModel, ThrowingInstance>>(event, record, extra);
}

const InstanceUnderTest ThrowingTabulator9Block{"tabulator9", &ThrowingInstance, &ThrowingEntry};

TEST_F(TableCalcTest, PointsWhereTheUserFunctionThrowsHoldTheMarkerAndNothingLeavesTheEntryPoint) {
    TabulatorBlock tab(ThrowingTabulator9Block);
    Prepare(tab);
    EXPECT_NO_THROW(tab.Step());

    EXPECT_EQ(OutputsOf(tab), Done);
    ASSERT_EQ(tab.TableRows(), 11);
    const std::vector<double> table = tab.Table();
    ASSERT_EQ(table.size(), 22u);
    for (std::size_t row = 0; row < 11; ++row) {
        const double x = table[row * 2];
        EXPECT_EQ(table[row * 2 + 1], ThrowsAt(x) ? HugeDouble : Tabulator9At(x, 0.5)) << "x " << x;
    }
}

}  // namespace
