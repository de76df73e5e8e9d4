// The matrix services on a bare block: slots, sizes, kept elements, copies and index checks, and
// the storage behind them: spare capacity, failed grows and what the call log shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "abi/HostServices.h"
#include "framework/BlockVariables.h"
#include "host/CallLog.h"
#include "host/Host.h"
#include "host/Ledger.h"
#include "tests/HostFixture.h"

namespace {

using host::Host;
using host::HostBlock;
using host::MemoryLedger;
using host::Pool;

VarArrayBlock* BlockIn(const void* slot) {
    return LoadValue<VarArrayBlock*>(slot);
}

double* Cells(void* slot) {
    return reinterpret_cast<double*>(VarArrayElements(BlockIn(slot)));
}

// The value Fill puts at a row and column.
double Marked(int row, int col) {
    return 10.0 * row + col;
}

class MatrixTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        host::BlockDescription description = host::DescriptionFromSignature("{SMDMDML}");
        description.variables[1].name = "X";
        description.variables[2].name = "Y";
        description.variables[3].name = "L";
        block_ = &Host::Instance().CreateBareBlock(description, "matrices");
        x_ = block_->VariableAddress("X");
        y_ = block_->VariableAddress("Y");
        l_ = block_->VariableAddress("L");
    }
    void Fill(void* slot, int rows, int cols) {
        ASSERT_EQ(kivResizeVarArray(slot, rows, cols, 0, nullptr), 1);
        for (int i = 0; i < rows * cols; ++i) Cells(slot)[i] = Marked(i / cols, i % cols);
    }
    HostBlock* block_ = nullptr;
    void* x_ = nullptr;
    void* y_ = nullptr;
    void* l_ = nullptr;
};

TEST_F(MatrixTest, AccessDataOnlyWithData) {
    VarArrayAccessData out{};
    std::memset(&out, 0x5A, sizeof out);
    const VarArrayAccessData untouched = out;
    EXPECT_EQ(kivGetVarArrayAccessData(x_, &out), 0);
    EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0);

    Fill(x_, 2, 3);
    ASSERT_EQ(kivGetVarArrayAccessData(x_, &out), 1);
    EXPECT_NE(out.host, 0);
    EXPECT_EQ(out.rows, 2);
    EXPECT_EQ(out.cols, 3);
    EXPECT_EQ(out.elementSize, 8);
    EXPECT_EQ(out.elements, Cells(x_));
}

// Every kept element stays at its row and column, whichever way rows and columns change, and
// every other element reads 0.
TEST_F(MatrixTest, ResizeKeepsEachElementAtItsRowAndColumn) {
    struct Case {
        int rows, cols, newRows, newCols;
    };
    const Case cases[] = {
        {2, 3, 3, 2}, {2, 3, 2, 5}, {3, 2, 2, 4}, {2, 3, 4, 3}, {3, 3, 1, 2},
        {4, 4, 4, 1}, {1, 4, 3, 6}, {3, 2, 0, 2}, {3, 0, 3, 2}, {5, 3, 5, 3},
    };
    for (const Case& c : cases) {
        Fill(x_, c.rows, c.cols);
        VarArrayAccessData out{};
        ASSERT_EQ(kivResizeVarArray(x_, c.newRows, c.newCols, 1, &out), 1);
        EXPECT_EQ(out.rows, c.newRows);
        EXPECT_EQ(out.cols, c.newCols);
        EXPECT_EQ(out.elements, Cells(x_));
        for (int r = 0; r < c.newRows; ++r)
            for (int col = 0; col < c.newCols; ++col)
                EXPECT_EQ(Cells(x_)[r * c.newCols + col], r < c.rows && col < c.cols ? Marked(r, col) : 0.0)
                    << c.rows << "x" << c.cols << " to " << c.newRows << "x" << c.newCols << " at " << r << "," << col;
    }
}

// A plug-in that resizes without keeping must write every cell itself: the service leaves a
// signalling-NaN pattern in each double, so a cell nobody wrote shows in a test. Logical matrices
// and the host's own resizes (the runner's) still read zero.
TEST_F(MatrixTest, AResizeThatDoesNotKeepPoisonsEveryDouble) {
    if (!host::PoisonsResizedDoubles) GTEST_SKIP() << "a release build leaves the cells zero";
    auto poisoned = [](const double* cell) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, cell, sizeof bits);
        return bits == host::PoisonDoubleBits;
    };
    Fill(x_, 2, 2);
    ASSERT_EQ(kivResizeVarArray(x_, 3, 2, 0, nullptr), 1);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(poisoned(Cells(x_) + i)) << i;

    ASSERT_EQ(kivResizeVarArray(l_, 2, 2, 0, nullptr), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(VarArrayElements(BlockIn(l_))[i], 0) << i;

    ASSERT_TRUE(Host::Instance().ResizeMatrix(y_, 2, 1, false));
    EXPECT_EQ(Cells(y_)[1], 0.0);
}

// Spare storage still holds what a shrink left behind; growing again must not show it.
TEST_F(MatrixTest, RowsThatComeBackAfterAShrinkReadZero) {
    Fill(x_, 4, 2);
    ASSERT_EQ(kivResizeVarArray(x_, 1, 2, 1, nullptr), 1);
    ASSERT_EQ(kivResizeVarArray(x_, 4, 2, 1, nullptr), 1);
    const double expected[] = {0, 1, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Cells(x_)[i], expected[i]) << i;
}

TEST_F(MatrixTest, AppendingRowsReallocatesOnlyGeometrically) {
    MemoryLedger& ledger = MemoryLedger::Instance();
    const std::uint64_t before = ledger.AllocationCount(Pool::Matrix);
    constexpr int Rows = 2000;
    for (int r = 0; r < Rows; ++r) {
        ASSERT_EQ(kivResizeVarArray(x_, r + 1, 2, 1, nullptr), 1);
        double* row = Cells(x_) + static_cast<std::ptrdiff_t>(2) * r;
        row[0] = r;
        row[1] = -r;
    }
    // Growing by half again each time needs about log1.5(2000 * 16 / 24) + 1 = 19 allocations.
    EXPECT_LE(ledger.AllocationCount(Pool::Matrix) - before, 20u);
    for (int r = 0; r < Rows; ++r) ASSERT_EQ(Cells(x_)[2 * r + 1], -r) << r;
    EXPECT_LE(ledger.LiveBytes(Pool::Matrix), sizeof(VarArrayBlock) + std::size_t{Rows} * 16 * 3 / 2);
}

TEST_F(MatrixTest, StorageFarLargerThanTheMatrixIsGivenBack) {
    Fill(x_, 200, 10);
    const std::size_t full = MemoryLedger::Instance().LiveBytes(Pool::Matrix);
    ASSERT_EQ(kivResizeVarArray(x_, 199, 10, 1, nullptr), 1);
    EXPECT_EQ(MemoryLedger::Instance().LiveBytes(Pool::Matrix), full) << "a small shrink keeps the storage";
    ASSERT_EQ(kivResizeVarArray(x_, 2, 10, 1, nullptr), 1);
    EXPECT_EQ(MemoryLedger::Instance().LiveBytes(Pool::Matrix),
              sizeof(VarArrayBlock) + std::size_t{20} * sizeof(double));
    EXPECT_EQ(Cells(x_)[19], Marked(1, 9));
}

TEST_F(MatrixTest, EmptyResultStillHasABlock) {
    for (auto [rows, cols] : {std::pair{0, 0}, std::pair{0, 4}, std::pair{3, 0}}) {
        ASSERT_EQ(kivResizeVarArray(x_, rows, cols, 1, nullptr), 1);
        ASSERT_NE(BlockIn(x_), nullptr);
        EXPECT_EQ(BlockIn(x_)->rows, rows);
        EXPECT_EQ(BlockIn(x_)->cols, cols);
    }
}

TEST_F(MatrixTest, RefusedResizesChangeNothing) {
    Fill(x_, 2, 2);
    VarArrayBlock* before = BlockIn(x_);
    unsigned char stray[8] = {};
    EXPECT_EQ(kivResizeVarArray(x_, -1, 2, 1, nullptr), 0);
    EXPECT_EQ(kivResizeVarArray(x_, 2, -1, 1, nullptr), 0);
    EXPECT_EQ(kivResizeVarArray(x_, 0x7FFFFFFF, 0x7FFFFFFF, 1, nullptr), 0);
    EXPECT_EQ(kivResizeVarArray(stray, 1, 1, 0, nullptr), 0);
    EXPECT_EQ(BlockIn(x_), before);
    EXPECT_EQ(BlockIn(stray), nullptr);
}

// A grow or a copy that finds no memory leaves the matrix exactly as it was, its data included.
TEST_F(MatrixTest, FailedGrowsAndCopiesLeaveTheMatrixIntact) {
    Fill(x_, 3, 2);
    Fill(y_, 1, 1);
    const VarArrayBlock* block = BlockIn(x_);
    for (int keep : {1, 0}) {
        Host::Instance().FailMatrixAllocation(1);
        VarArrayAccessData out{};
        EXPECT_EQ(kivResizeVarArray(x_, 300, 2, keep, &out), 0) << keep;
        EXPECT_EQ(out.elements, nullptr);
    }
    Host::Instance().FailMatrixAllocation(1);
    EXPECT_EQ(kivCopyVarArray(y_, x_), 0);
    EXPECT_EQ(BlockIn(x_), block);
    EXPECT_EQ(BlockIn(x_)->rows, 3);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Cells(x_)[i], Marked(i / 2, i % 2)) << i;
    EXPECT_EQ(BlockIn(y_)->rows, 1);
    EXPECT_EQ(Cells(y_)[0], 0.0);
    // With memory again the same requests succeed.
    EXPECT_EQ(kivCopyVarArray(y_, x_), 1);
    EXPECT_EQ(kivResizeVarArray(x_, 300, 2, 1, nullptr), 1);
    EXPECT_EQ(Cells(x_)[5], Marked(2, 1));
}

TEST_F(MatrixTest, CopyIsDeepAndCopiesAbsenceToo) {
    Fill(x_, 2, 2);
    ASSERT_EQ(kivCopyVarArray(y_, x_), 1);
    ASSERT_NE(BlockIn(y_), BlockIn(x_));
    Cells(x_)[0] = 99.0;
    EXPECT_EQ(Cells(y_)[0], 0.0);
    EXPECT_EQ(Cells(y_)[3], 11.0);

    // A smaller copy into the same target reuses its storage and shows only the copy.
    Fill(x_, 1, 3);
    ASSERT_EQ(kivCopyVarArray(y_, x_), 1);
    EXPECT_EQ(BlockIn(y_)->rows, 1);
    EXPECT_EQ(BlockIn(y_)->cols, 3);
    EXPECT_EQ(Cells(y_)[2], 2.0);
    ASSERT_EQ(kivCopyVarArray(y_, y_), 1) << "a copy onto itself";
    EXPECT_EQ(BlockIn(y_)->cols, 3);
    EXPECT_EQ(Cells(y_)[2], 2.0);

    ASSERT_EQ(kivResizeVarArray(x_, 0, 0, 0, nullptr), 1);
    host::HostBlock& other = Host::Instance().CreateBareBlock(host::DescriptionFromSignature("{MD}"), "empty");
    ASSERT_EQ(kivCopyVarArray(y_, other.VariableAddress(0)), 1);
    EXPECT_EQ(BlockIn(y_), nullptr);
    EXPECT_EQ(kivCopyVarArray(y_, l_), 0) << "doubles and logicals do not mix";
}

// A plug-in holds the block's address and may scribble over its counts; a copy must not trust
// counts that no host block can have.
TEST_F(MatrixTest, CopyRefusesASourceWithImpossibleCounts) {
    Fill(x_, 2, 2);
    Fill(y_, 1, 1);
    BlockIn(x_)->rows = -1;
    EXPECT_EQ(kivCopyVarArray(y_, x_), 0);
    BlockIn(x_)->rows = 2;
    EXPECT_EQ(BlockIn(y_)->rows, 1);
    EXPECT_EQ(BlockIn(y_)->cols, 1);
}

TEST_F(MatrixTest, IndexCheckAcceptsOnlyInsideAndRecordsRefusals) {
    EXPECT_EQ(kivVarArrayIndexCheck(x_, 0, 0, 14, "X", 0), 0);
    Fill(x_, 2, 3);
    struct Case {
        int row, col, inside;
    };
    const Case cases[] = {{0, 0, 1}, {1, 2, 1}, {2, 0, 0}, {0, 3, 0}, {-1, 0, 0}, {0, -1, 0}};
    for (const Case& c : cases) EXPECT_EQ(kivVarArrayIndexCheck(x_, c.row, c.col, 14, "X", 0), c.inside);
    const auto& refused = Host::Instance().RefusedIndexes();
    ASSERT_EQ(refused.size(), 5u);
    EXPECT_EQ(refused[1].varName, "X");
    EXPECT_EQ(refused[1].row, 2);
    EXPECT_EQ(refused[1].col, 0);
}

TEST_F(MatrixTest, ElementTypeComesFromTheSlotWithOrWithoutData) {
    EXPECT_EQ(kivGetVarArrayElementType(x_), 'D');
    EXPECT_EQ(kivGetVarArrayElementType(l_), 'L');
    Fill(x_, 1, 1);
    EXPECT_EQ(kivGetVarArrayElementType(x_), 'D');
    unsigned char stray[8] = {};
    EXPECT_EQ(kivGetVarArrayElementType(stray), 0);
}

// The host's own code changes matrices without appearing in the log of what plug-ins asked.
TEST_F(MatrixTest, HostSideChangesAreNotLogged) {
    Host& host = Host::Instance();
    ASSERT_TRUE(host.ResizeMatrix(l_, 2, 3, false));
    const host::MatrixView logical = host.Matrix(l_);
    ASSERT_TRUE(logical.HasData());
    EXPECT_EQ(logical.elementSize, 1u);
    *logical.Element(1, 2) = 7;
    EXPECT_EQ(logical.Elements()[5], 7);
    ASSERT_TRUE(host.ResizeMatrix(x_, 1, 2, false));
    ASSERT_TRUE(host.CopyMatrix(y_, x_));
    EXPECT_FALSE(host.CopyMatrix(y_, l_));
    EXPECT_EQ(host.Matrix(y_).Cols(), 2);
    EXPECT_FALSE(host.Matrix(block_->VariableAddress(0)).HasData()) << "a signal is no matrix";
    EXPECT_TRUE(host::CallLog::Instance().Calls().empty());

    kivResizeVarArray(x_, 1, 1, 1, nullptr);
    EXPECT_EQ(host::CallLog::Instance().Names(), std::vector<std::string>{"kivResizeVarArray"});
}

}  // namespace
