// A bare host block whose matrix variables hold the tables under test: T, a matrix of doubles, and
// L, a logical matrix. Tables are written straight into the host's storage, row-major.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "abi/HostServices.h"
#include "framework/BlockVariables.h"
#include "host/Host.h"
#include "support/tables/Z91TableFunction.h"
#include "tests/HostFixture.h"

class TableFixture : public HostFixture {
protected:
    static constexpr char Signature[] = "{SMDML}";

    void SetUp() override {
        HostFixture::SetUp();
        host::BlockDescription description = host::DescriptionFromSignature(Signature);
        description.variables[1].name = "T";
        description.variables[2].name = "L";
        host::HostBlock& block = host::Host::Instance().CreateBareBlock(description, "tables");
        static const char* const names[] = {"S", "T", "L"};
        BindVariables<Signature>(block.area.get(), names, start_, table_, logical_);
    }

    // rows x cols elements, given row by row.
    void SetTable(int32_t rows, int32_t cols, const std::vector<double>& elements) {
        ASSERT_EQ(kivResizeVarArray(table_.valueAddress, rows, cols, 0, nullptr), 1);
        ASSERT_EQ(elements.size(), static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
        double* cells = Cells();
        for (std::size_t i = 0; i < elements.size(); ++i) cells[i] = elements[i];
    }
    void ClearTable() { ASSERT_TRUE(host::Host::Instance().ClearMatrix(table_.valueAddress)); }
    double* Cells() { return reinterpret_cast<double*>(VarArrayElements(table_.Block())); }
    double& Cell(int32_t row, int32_t col) { return Cells()[row * table_.Cols() + col]; }
    std::vector<double> Contents() {
        const std::size_t count = static_cast<std::size_t>(table_.Rows()) * static_cast<std::size_t>(table_.Cols());
        return {Cells(), Cells() + count};
    }

    Z91_TableFunction Bound(int32_t flags) {
        Z91_TableFunction table;
        table.defaultValue = DefaultValue;
        table.Bind(&table_, flags);
        return table;
    }

    // What the value queries answer where the table gives no value.
    static constexpr double DefaultValue = -999.0;

    SignalVariable start_;
    DoubleMatrixVariable table_;
    LogicalMatrixVariable logical_;
};
