// A table built over several steps by a tabulator9 block as the host loads it: what the Table,
// where a linked block reads it, holds between the steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "host/Host.h"
#include "plugins/tabulator9/UserFunction.h"
#include "tests/BlockVariable.h"
#include "tests/HostFixture.h"

namespace {

constexpr int32_t Points = 2501;

class TableBuildTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        host::Host& host = host::Host::Instance();
        block_ = &host.CreateBlock(host.LoadPlugin(std::string(KIV_PLUGIN_DIR) + "/tabulator9.so"), "tab");
        // x from 0.25 to 2500 in steps of 1: 2501 points, the last one 2500 itself rather than
        // 2500.25; y 0.5, a 1, b 2, c 0, k 1.
        const std::pair<const char*, double> inputs[] = {{"Arg_min", 0.25}, {"Arg_max", 2500.0}, {"Arg_step", 1.0},
                                                         {"y", 0.5},        {"a", 1.0},          {"b", 2.0},
                                                         {"c", 0.0},        {"k", 1.0}};
        for (const auto& [name, value] : inputs) SetVariable<double>(*block_, name, value);
        SetVariable<uint8_t>(*block_, "Permissions_changed", 1);
    }

    double Progress() const { return GetVariable<double>(*block_, "Progress"); }
    void Step() { host::Host::Instance().SendEvent(*block_, BLOCK_EVENT_CALCULATE); }
    host::MatrixView Table() const { return host::Host::Instance().Matrix(block_->VariableAddress("Table")); }

    host::HostBlock* block_ = nullptr;
};

double X(int32_t row) {
    return row == Points - 1 ? 2500.0 : 0.25 + row;
}

double F(double x) {
    const double record[tabulator9::ArgumentCount] = {x, 0.5, 1.0, 2.0, 0.0, 1.0};
    return tabulator9::MainFunction(record);
}

uint64_t Bits(const unsigned char* cell) {
    uint64_t bits = 0;
    std::memcpy(&bits, cell, sizeof bits);
    return bits;
}

uint64_t Bits(double value) {
    return Bits(reinterpret_cast<const unsigned char*>(&value));
}

// After each step of 1000 points, column 0 holds every argument and column 1 the values of the
// rows computed so far; the rows not yet computed still hold what the host's resize left there.
TEST_F(TableBuildTest, BetweenStepsColumn0IsCompleteAndOnlyTheRowsComputedHaveValues) {
    const struct {
        int32_t computed;
        double progress;
    } steps[] = {{1000, 1000.0 / Points}, {2000, 2000.0 / Points}, {Points, 1.0}};
    for (const auto& step : steps) {
        Step();
        const host::MatrixView table = Table();
        ASSERT_EQ(table.Rows(), Points);
        ASSERT_EQ(table.Cols(), 2);
        EXPECT_EQ(Progress(), step.progress);
        for (int32_t row = 0; row < Points; ++row) {
            ASSERT_EQ(Bits(table.Element(row, 0)), Bits(X(row))) << "row " << row << " after " << step.computed;
            const uint64_t unwritten = host::PoisonsResizedDoubles ? host::PoisonDoubleBits : 0;
            const uint64_t expected = row < step.computed ? Bits(F(X(row))) : unwritten;
            ASSERT_EQ(Bits(table.Element(row, 1)), expected) << "row " << row << " after " << step.computed;
        }
    }
}

}  // namespace
