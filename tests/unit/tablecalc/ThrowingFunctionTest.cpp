// A user function that throws, inside the table calculator: the points it throws at hold the
// no-value marker, the others their value, and nothing escapes the block's entry point.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "framework/HugeDouble.h"
#include "plugins/tabulator9/Instance.h"
#include "plugins/tabulator9/UserFunction.h"
#include "tablecalc/TableCalcPlugin.h"
#include "tests/unit/tablecalc/TabulatorBlock.h"

namespace {

// tabulator9's function, throwing a standard exception between 0.25 and 0.45 and something that
// is no standard exception between 0.65 and 0.85.
double ThrowingTabulator9(const double* record) {
    const double x = record[tabulator9::Instance.sweptSlot];
    if (x > 0.25 && x < 0.45) throw std::runtime_error("the model text failed");
    if (x > 0.65 && x < 0.85) throw 7;
    return tabulator9::MainFunction(record);
}

const TableCalcInstance Throwing = [] {
    TableCalcInstance instance = tabulator9::Instance;
    instance.mainFunction = ThrowingTabulator9;
    return instance;
}();

int32_t ThrowingEntry(uint32_t event, BlockRecord* record, void* extra) {
    return RunBlockEntryPoint<TableCalcPlugin<Throwing>>(event, record, extra);
}

const InstanceUnderTest ThrowingTabulator{"tabulator9", &Throwing, &ThrowingEntry};

TEST_F(TableCalcTest, PointsWhereTheUserFunctionThrowsHoldTheMarkerAndTheTableIsFinished) {
    TabulatorBlock tab(ThrowingTabulator);
    tab.Set("Arg_min", 0.0);
    tab.Set("Arg_max", 1.0);
    tab.Set("Arg_step", 0.1);
    tab.Set("y", 0.5);
    tab.Set("a", 1.0);
    tab.Set("b", 2.0);
    tab.Set("c", 0.0);
    tab.Set("k", 1.0);
    tab.Set("Permissions_changed", 1);
    EXPECT_NO_THROW(tab.Step());

    EXPECT_EQ(tab.Get("Finished"), 1);
    EXPECT_EQ(tab.Get("Error"), 0);
    ASSERT_EQ(tab.TableRows(), 11);
    ASSERT_EQ(tab.TableCols(), 2);
    const std::vector<double> table = tab.Table();
    for (int row = 0; row < 11; ++row) {
        const double x = table[static_cast<std::size_t>(row) * 2];
        const double record[tabulator9::ArgumentCount] = {x, 0.5, 1.0, 2.0, 0.0, 1.0};
        const bool throws = (x > 0.25 && x < 0.45) || (x > 0.65 && x < 0.85);
        const double expected = throws ? HugeDouble : tabulator9::MainFunction(record);
        EXPECT_EQ(table[static_cast<std::size_t>(row) * 2 + 1], expected) << "x " << x;
    }
}

}  // namespace
