// A host that gives a block a fresh variable area before each of its events, as the simulation
// host may: what comes along with the area, and that every deliverable reads and writes the area
// it is given, after a move and before any variable check.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/Host.h"
#include "tests/HostFixture.h"
#include "tests/integration/models/ModelBlock.h"

namespace {

using host::Host;

// Keeps the host moving areas for one test, whatever the build's default.
class MovingAreas {
public:
    MovingAreas() : was_(Host::Instance().MovingAreas()) { Host::Instance().SetMovingAreas(true); }
    MovingAreas(const MovingAreas&) = delete;
    MovingAreas& operator=(const MovingAreas&) = delete;
    ~MovingAreas() { Host::Instance().SetMovingAreas(was_); }

private:
    bool was_;
};

class MovingAreasTest : public HostFixture {
    MovingAreas moving_;
};

using Matrices = std::vector<std::pair<std::string, Matrix>>;

// A deliverable with inputs under which one step computes something from every input it has.
struct Deliverable {
    const char* plugin;
    Inputs scalars;
    Matrices matrices;
};

void PrintTo(const Deliverable& d, std::ostream* os) {
    *os << d.plugin;
}

const Inputs RecorderInputs = {{"Input", 2.5}, {"WarmUp", 2}};
const Inputs AccumulatorInputs = {{"InitialValue", 1}, {"Limit", 10}, {"Increment", 2}, {"Step", 1}};
// The tent around y times the ramp's derivative, integrated over x: y from 0 to 1 by 0.25.
Inputs IntegralTabulatorInputs(const std::string& setting) {
    return {{"Arg_min", 0},
            {"Arg_max", 1},
            {"Arg_step", 0.25},
            {"a", 1},
            {"b", 2},
            {"c", 0},
            {"k", 1},
            {"xmax", 2},
            {setting + "_min", 0},
            {setting + "_max", 1},
            {setting + "_step", 0.125},
            {"Permissions_changed", 1},
            {"Inputs_changed", 1}};
}

const Deliverable Deliverables[] = {
    {"recorderb", RecorderInputs, {}},
    {"recordera", RecorderInputs, {}},
    {"flagrecorderb", RecorderInputs, {}},
    {"flagrecordera", RecorderInputs, {}},
    {"limitrecordera", {{"Input", 2.5}, {"WarmUp", 2}, {"RowLimit", 1}}, {{"X", Rows({{0, 1.5}, {1, 2}})}}},
    {"smoothera", {}, {{"X", Rows({{1, 2}, {3, 4}, {5, 6}, {7, 8}})}}},
    {"columnjoinb", {}, {{"X", Rows({{1}, {2}})}, {"Y", Rows({{3}, {4}})}}},
    {"accumulatorb", AccumulatorInputs, {}},
    {"accumulatora", AccumulatorInputs, {}},
    {"selectorb", {{"Selector", 7}}, {{"X", Rows({{1, 2}})}, {"Y", Rows({{3}, {4}})}}},
    {"columnmeana", {}, {{"X", Rows({{1, 2}, {3, 4}, {5, 9}})}}},
    {"tabulator10", IntegralTabulatorInputs("z91_1E100000"), {}},
    {"tabulator6", IntegralTabulatorInputs("z91_7A0F0000"), {}},
    {"tabulator9",
     {{"Arg_min", 0},
      {"Arg_max", 1},
      {"Arg_step", 0.1},
      {"y", 0.5},
      {"a", 1},
      {"b", 2},
      {"c", 0},
      {"k", 1},
      {"Permissions_changed", 1},
      {"Inputs_changed", 1}},
     {}},
    {"tabulator3",
     {{"Arg_min", -1},
      {"Arg_max", 3},
      {"Arg_step", 0.5},
      {"xmax", 2},
      {"Permissions_changed", 1},
      {"Inputs_changed", 1}},
     {}},
    {"evaluator7",
     {{"y", 0.5},
      {"a", 1},
      {"b", 2},
      {"xmax", 2},
      {"c", 0},
      {"k", 1},
      {"z91_1E100000_min", 0},
      {"z91_1E100000_max", 1},
      {"z91_1E100000_step", 0.125},
      {"Inputs_changed", 1}},
     {}},
};

void Give(ModelBlock& block, const Deliverable& d) {
    for (const auto& [name, value] : d.scalars) block.Set(name, value);
    for (const auto& [name, value] : d.matrices) block.SetMatrix(name, value);
}

// Every variable but the seconds a build took, which the real clock decides.
std::vector<std::pair<std::string, std::string>> Values(const ModelBlock& block) {
    auto values = block.Snapshot();
    std::erase_if(values, [](const auto& value) { return value.first == "Elapsed"; });
    return values;
}

// The matrix's data and every variable's value come along; only the new slot is a matrix slot.
TEST_F(MovingAreasTest, AnAreaMovesBeforeEachEventWithItsValuesAndMatrices) {
    ModelBlock block("columnmeana");
    block.SetMatrix("X", Rows({{1, 2}, {3, 5}}));
    const unsigned char* before = block.Block().area.get();
    const void* slotBefore = block.Block().VariableAddress("X");

    block.Step();

    EXPECT_NE(block.Block().area.get(), before);
    EXPECT_EQ(block.Block().record.varArea, block.Block().area.get());
    EXPECT_EQ(block.GetMatrix("X"), Rows({{1, 2}, {3, 5}}));
    EXPECT_EQ(block.Get("Mean"), 3.5) << "the mean of column 1, read in the area the step was given";
    EXPECT_EQ(Host::Instance().FindSlot(slotBefore), nullptr);
    ASSERT_NE(Host::Instance().FindSlot(block.Block().VariableAddress("X")), nullptr);
    EXPECT_EQ(Host::Instance().FindSlot(block.Block().VariableAddress("X"))->varName, "X");

    Host::Instance().SetMovingAreas(false);
    const unsigned char* still = block.Block().area.get();
    block.Step();
    EXPECT_EQ(block.Block().area.get(), still);
}

class EveryDeliverableTest : public MovingAreasTest, public ::testing::WithParamInterface<Deliverable> {};

// A host may send a calculation before any variable check: the block then reads and writes its
// whole variable list in the area the event came with, as a checked block does.
TEST_P(EveryDeliverableTest, ACalculationRightAfterInitialisationComputesWhatACheckedBlockComputes) {
    const Deliverable& d = GetParam();
    ModelBlock unchecked(d.plugin, "unchecked", Creation::InitialisationOnly);
    ModelBlock checked(d.plugin, "checked");
    Give(unchecked, d);
    Give(checked, d);
    const auto given = Values(checked);

    for (int step = 1; step <= 2; ++step) {
        EXPECT_EQ(unchecked.Step(), BLOCK_RESULT_NONE);
        checked.Step();
        EXPECT_EQ(Values(unchecked), Values(checked)) << "step " << step;
    }
    EXPECT_NE(Values(checked), given) << "the inputs should make the steps compute something";
}

INSTANTIATE_TEST_SUITE_P(All, EveryDeliverableTest, ::testing::ValuesIn(Deliverables),
                         [](const auto& p) { return std::string(p.param.plugin); });

// A tabulator built with a parameter of 1, the parameter then changed to 2 in an area that has
// moved since: the next build uses 2, as a block built with 2 from the start does.
struct ParameterCase {
    const char* plugin;
    const char* parameter;
};

void PrintTo(const ParameterCase& c, std::ostream* os) {
    *os << c.plugin;
}

const Deliverable& Find(const std::string& plugin) {
    for (const Deliverable& d : Deliverables)
        if (plugin == d.plugin) return d;
    throw std::runtime_error("no deliverable " + plugin);
}

class MovedParameterTest : public MovingAreasTest, public ::testing::WithParamInterface<ParameterCase> {};

TEST_P(MovedParameterTest, ABuildAfterAMoveUsesTheParameterInTheNewArea) {
    const ParameterCase& c = GetParam();
    const Deliverable& d = Find(c.plugin);
    ModelBlock moved(c.plugin, "moved");
    Give(moved, d);
    moved.Set(c.parameter, 1);
    moved.Step();
    ASSERT_EQ(moved.Get("Finished"), 1);
    const std::optional<Matrix> withOne = moved.GetMatrix("Table");

    Host::Instance().MoveArea(moved.Block());
    moved.Set(c.parameter, 2);
    moved.Set("Inputs_changed", 1);
    moved.Step();
    ASSERT_EQ(moved.Get("Finished"), 1);

    ModelBlock fresh(c.plugin, "fresh");
    Give(fresh, d);
    fresh.Set(c.parameter, 2);
    fresh.Step();
    EXPECT_EQ(moved.GetMatrix("Table"), fresh.GetMatrix("Table"));
    EXPECT_NE(moved.GetMatrix("Table"), withOne);
}

INSTANTIATE_TEST_SUITE_P(Tabulators, MovedParameterTest,
                         ::testing::Values(ParameterCase{"tabulator10", "a"}, ParameterCase{"tabulator6", "a"},
                                           ParameterCase{"tabulator9", "a"}, ParameterCase{"tabulator3", "xmax"}),
                         [](const auto& p) { return std::string(p.param.plugin); });

}  // namespace
