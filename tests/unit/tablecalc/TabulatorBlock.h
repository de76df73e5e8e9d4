// A table-calculator block in the test's own process: a bare host block with a deliverable's
// variables whose events go straight to the model, so that the test can read the model object and
// drive the tick count the builder reads.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/Host.h"
#include "models/TableCalc/TableCalcModel.h"
#include "tests/HostFixture.h"

using EntryPoint = int32_t (*)(uint32_t event, BlockRecord* record, void* extra);

// The instances, by deliverable name.
struct InstanceUnderTest {
    const char* plugin;
    const CalculatorInstance* instance;
    EntryPoint entry;
};
extern const InstanceUnderTest Tabulator10;
extern const InstanceUnderTest Tabulator6;
extern const InstanceUnderTest Tabulator9;
extern const InstanceUnderTest Tabulator3;

class TabulatorBlock {
public:
    // Initialisation and the variable check, as the host makes a block.
    explicit TabulatorBlock(const InstanceUnderTest& instance, const std::string& name = "tab");
    TabulatorBlock(const TabulatorBlock&) = delete;
    TabulatorBlock& operator=(const TabulatorBlock&) = delete;
    ~TabulatorBlock();

    int32_t Send(uint32_t event, void* extra = nullptr);
    int32_t Step() { return Send(BLOCK_EVENT_CALCULATE); }
    TableCalcModel& Model() const { return *static_cast<TableCalcModel*>(block_->record.modelObject); }
    host::HostBlock& Block() const { return *block_; }
    BlockRecord& Record() const { return block_->record; }

    // Scalars of every type pass as doubles.
    void Set(const std::string& variable, double value);
    double Get(const std::string& variable) const;
    // Row-major elements; empty for a matrix without data.
    std::vector<double> Table() const;
    int32_t TableRows() const;
    int32_t TableCols() const;
    void SetPermissions(int32_t rows, int32_t cols, const std::vector<uint8_t>& elements);

private:
    const InstanceUnderTest& instance_;
    host::HostBlock* block_;
};

// The builder's clock: each reading advances it by step milliseconds.
class FakeTicks {
public:
    explicit FakeTicks(uint32_t step);
    ~FakeTicks();
    static uint32_t now;
    static uint32_t step;
};

class TableCalcTest : public HostFixture {};
