// The matrix services on a bare block: slots, sizes, kept elements, copies and index checks.
#include <gtest/gtest.h>

#include <cstring>

#include "abi/HostServices.h"
#include "host/Host.h"

namespace {

using host::Host;
using host::HostBlock;

VarArrayBlock* BlockIn(const void* slot) {
    VarArrayBlock* block = nullptr;
    std::memcpy(&block, slot, sizeof block);
    return block;
}

double* Cells(void* slot) {
    return reinterpret_cast<double*>(reinterpret_cast<unsigned char*>(BlockIn(slot)) + 8);
}

class MatrixTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::BlockDescription description = host::DescriptionFromSignature("{SMDMDML}");
        description.variables[1].name = "X";
        description.variables[2].name = "Y";
        description.variables[3].name = "L";
        block_ = &Host::Instance().CreateBareBlock(description, "matrices");
        x_ = block_->VariableAddress("X");
        y_ = block_->VariableAddress("Y");
        l_ = block_->VariableAddress("L");
        Host::Instance().ClearRecords();
    }
    void TearDown() override {
        Host::Instance().DestroyBlock(block_->handle);
        EXPECT_EQ(Host::Instance().LiveMatrixBlocks(), 0u);
    }
    void Fill(void* slot, int rows, int cols) {
        ASSERT_EQ(kivResizeVarArray(slot, rows, cols, 0, nullptr), 1);
        for (int i = 0; i < rows * cols; ++i) Cells(slot)[i] = 10.0 * (i / cols) + (i % cols);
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

TEST_F(MatrixTest, ResizeKeepsEachElementAtItsRowAndColumn) {
    Fill(x_, 2, 3);  // rows {0,1,2}, {10,11,12}
    VarArrayAccessData out{};
    ASSERT_EQ(kivResizeVarArray(x_, 3, 2, 1, &out), 1);
    EXPECT_EQ(out.rows, 3);
    EXPECT_EQ(out.cols, 2);
    const double expected[] = {0, 1, 10, 11, 0, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Cells(x_)[i], expected[i]) << i;
    ASSERT_EQ(kivResizeVarArray(x_, 1, 1, 0, nullptr), 1);
    EXPECT_EQ(Cells(x_)[0], 0.0);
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

TEST_F(MatrixTest, CopyIsDeepAndCopiesAbsenceToo) {
    Fill(x_, 2, 2);
    ASSERT_EQ(kivCopyVarArray(y_, x_), 1);
    ASSERT_NE(BlockIn(y_), BlockIn(x_));
    Cells(x_)[0] = 99.0;
    EXPECT_EQ(Cells(y_)[0], 0.0);
    EXPECT_EQ(Cells(y_)[3], 11.0);

    ASSERT_EQ(kivResizeVarArray(x_, 0, 0, 0, nullptr), 1);
    host::HostBlock& other = Host::Instance().CreateBareBlock(host::DescriptionFromSignature("{MD}"), "empty");
    ASSERT_EQ(kivCopyVarArray(y_, other.VariableAddress(0)), 1);
    EXPECT_EQ(BlockIn(y_), nullptr);
    EXPECT_EQ(kivCopyVarArray(y_, l_), 0) << "doubles and logicals do not mix";
    Host::Instance().DestroyBlock(other.handle);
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

}  // namespace
