// A bare host block with three matrix variables of doubles, one of logicals and a scalar double,
// each reached through the accessor a model would use, and helpers to set and read them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "abi/HostServices.h"
#include "framework/BlockVariables.h"
#include "host/BlockDescription.h"
#include "host/Host.h"
#include "tests/HostFixture.h"

// The contents of a matrix variable: "no data", or rows x cols doubles.
struct MatrixContents {
    bool hasData = false;
    int32_t rows = 0;
    int32_t cols = 0;
    std::vector<double> cells;
};

// Whether a double holds the bits the host writes into cells a resize did not keep; compared bit
// for bit because the value is a NaN.
inline bool IsPoison(const double& cell) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &cell, sizeof bits);
    return bits == host::PoisonDoubleBits;
}

class MatrixVariables : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        host::HostBlock& block =
            host::Host::Instance().CreateBareBlock(host::DescriptionFromSignature("{MDMDMDMLD}"), "tables");
        DoubleMatrixVariable* doubles[] = {&a, &b, &c};
        for (int i = 0; i < 3; ++i) {
            doubles[i]->valueAddress = block.VariableAddress(i);
            doubles[i]->bound = 1;
        }
        logical.valueAddress = block.VariableAddress(3);
        logical.bound = 1;
        scalar.valueAddress = block.VariableAddress(4);
    }

    // Gives the variable rows x cols cells, filled row by row from values.
    static void Set(DoubleMatrixVariable& variable, int32_t rows, int32_t cols, const std::vector<double>& values) {
        ASSERT_EQ(values.size(), static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
        VarArrayAccessData access{};
        ASSERT_EQ(kivResizeVarArray(variable.GetValueAddress(), rows, cols, 0, &access), 1);
        if (!values.empty()) std::memcpy(access.elements, values.data(), values.size() * sizeof(double));
    }
    static void Clear(DoubleMatrixVariable& variable) {
        ASSERT_TRUE(host::Host::Instance().ClearMatrix(variable.GetValueAddress()));
    }
    static MatrixContents Read(DoubleMatrixVariable& variable) {
        MatrixContents contents;
        const VarArrayBlock* block = variable.Block();
        if (block == nullptr) return contents;
        contents.hasData = true;
        contents.rows = block->rows;
        contents.cols = block->cols;
        const auto* cells =
            reinterpret_cast<const double*>(reinterpret_cast<const unsigned char*>(block) + VarArrayBlockHeaderSize);
        contents.cells.assign(cells, cells + static_cast<std::size_t>(block->rows) * block->cols);
        return contents;
    }
    static double* Elements(DoubleMatrixVariable& variable) {
        return reinterpret_cast<double*>(reinterpret_cast<unsigned char*>(variable.Block()) + VarArrayBlockHeaderSize);
    }

    DoubleMatrixVariable a;
    DoubleMatrixVariable b;
    DoubleMatrixVariable c;
    LogicalMatrixVariable logical;
    DoubleVariable scalar;
};
