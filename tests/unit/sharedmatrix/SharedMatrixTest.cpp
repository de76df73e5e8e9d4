// The shared matrix: where it differs from the vector (two counts, resize that always takes a
// fresh array, sorts by a row or a column, rows of its storage) and its views on host variables.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/tables/Z91SharedArray.h"
#include "tests/unit/resulttables/MatrixVariables.h"

namespace {

using SharedMatrixTest = MatrixVariables;

// Copies the cells row by row, whether they lie in a storage or in a viewed variable. A handle
// without data gives an empty vector.
std::vector<double> Values(const Z91_Matrix& m) {
    const auto n = static_cast<std::size_t>(m.Rows()) * static_cast<std::size_t>(m.Cols());
    return m.Data() != nullptr ? std::vector<double>(m.Data(), m.Data() + n) : std::vector<double>{};
}

// A 2 x 2 storage holding 1 2 / 3 4, whose fill is 9.
void FillTwoByTwo(Z91_MatrixStorage& s) {
    // Set before any resize that fills, because Resize takes the value for new cells from here.
    s.fill = 9;
    ASSERT_TRUE(s.Resize(2, 2, 0, 0));
    for (int i = 0; i < 4; ++i) s.data[i] = i + 1;
}

// Keeping means moving when the width changes: going from two to three columns, the 3 at row 1,
// column 0 moves from index 1 * 2 = 2 to index 1 * 3 = 3. A plain copy of the old array would put
// it in row 0.
TEST_F(SharedMatrixTest, StorageResizeKeepsEachElementAtItsRowAndColumn) {
    struct Case {
        const char* what;
        int32_t rows, cols, keep, fill;
        bool result;
        std::vector<double> expected;
    };
    // One count of zero or less empties the matrix and succeeds. Two negative counts, whose
    // product 6 is positive, are refused and leave the old cells in place.
    const Case cases[] = {
        // Without the fill flag the new columns of kept rows are unspecified (here zero); new rows
        // take the fill regardless.
        {"grown, kept", 3, 3, 1, 0, true, {1, 2, 0, 3, 4, 0, 9, 9, 9}},
        {"grown, kept and filled", 3, 3, 1, 1, true, {1, 2, 9, 3, 4, 9, 9, 9, 9}},
        {"narrower, kept", 2, 1, 1, 0, true, {1, 3}},
        {"filled only", 1, 3, 0, 1, true, {9, 9, 9}},
        {"no elements empties", 0, 3, 1, 1, true, {}},
        {"negative rows empty", -2, 3, 1, 1, true, {}},
        {"negative columns empty", 2, -1, 0, 0, true, {}},
        {"two negative counts are refused", -2, -3, 1, 1, false, {1, 2, 3, 4}},
    };
    // Every case starts from a new storage, so no case depends on the result of the one before.
    for (const Case& step : cases) {
        Z91_MatrixStorage s;
        FillTwoByTwo(s);
        EXPECT_EQ(s.Resize(step.rows, step.cols, step.keep, step.fill), step.result) << step.what;
        EXPECT_EQ(std::vector<double>(s.data, s.data + s.Cells()), step.expected) << step.what;
        // Both counts go to 0 even when one of them was asked for as 3, so an empty matrix has a
        // single form.
        if (step.expected.empty()) {
            EXPECT_EQ(s.data, nullptr) << step.what << ": the array is freed";
            EXPECT_EQ(s.rows, 0) << step.what;
            EXPECT_EQ(s.cols, 0) << step.what;
        }
    }
}

// More elements than any address space holds: the resize fails and the handle keeps its values.
TEST_F(SharedMatrixTest, ASizeTheHeapCannotHoldLeavesTheMatrixAsItWas) {
    Z91_Matrix m;
    ASSERT_TRUE(m.Resize(1, 2, 0, 0));
    Z91_MatrixElement{&m, 0, 1}.Ref() = 3;
    // A second handle on the same storage, so that the reference count shows when m parts from it.
    const Z91_Matrix shared = m;
    // The two counts multiply to about 4.6e18 cells, and at 8 bytes each that is more than 64 bits
    // can address. A size calculation that wrapped round could ask for a small array instead and
    // appear to succeed.
    EXPECT_FALSE(m.Resize(INT32_MAX, INT32_MAX, 1, 1));
    EXPECT_EQ(m.Rows(), 1);
    EXPECT_EQ(Values(m), (std::vector<double>{0, 3}));
    EXPECT_EQ(shared.storage->refs, 1) << "the failed resize had already made the handle private";
    Z91_MatrixElement{&m, 0, 0}.Ref() = 4;
    EXPECT_EQ(Values(m), (std::vector<double>{4, 3}));
}

TEST_F(SharedMatrixTest, RowsOfAStorage) {
    Z91_MatrixStorage s;
    FillTwoByTwo(s);
    const Z91_MatrixRow second = s.Row(1);
    // Row 1 begins after one row of two cells.
    EXPECT_EQ(second.row, s.data + 2);
    EXPECT_EQ(second.cols, 2);
    // One before the first row and one past the last. A count of -1 tells such a row apart from a
    // real one.
    for (int32_t r : {-1, 2}) {
        EXPECT_EQ(s.Row(r).row, nullptr) << r;
        EXPECT_EQ(s.Row(r).cols, -1) << r;
    }
}

TEST_F(SharedMatrixTest, AViewOnAVariableIsCopiedAtTheFirstWrite) {
    Set(a, 2, 3, {1, 2, 3, 4, 5, 6});
    Z91_Matrix m;
    // The second argument is the fill that reads outside the view return. Attaching copies
    // nothing: the handle points at the variable's own cells.
    m.AttachVariable(a, -1);
    EXPECT_EQ(m.Rows(), 2);
    EXPECT_EQ(m.Cols(), 3);
    EXPECT_EQ((Z91_MatrixElement{&m, 1, 2}.Get()), 6);
    EXPECT_EQ((Z91_MatrixElement{&m, 2, 0}.Get()), -1) << "outside a view: its fill";
    Z91_Matrix shared = m;
    // The first write gives m its own copy, so the 20 reaches neither the variable nor the other
    // handle, which still points at the variable's cells.
    Z91_MatrixElement{&m, 0, 1}.Ref() = 20;
    EXPECT_EQ(Values(m), (std::vector<double>{1, 20, 3, 4, 5, 6}));
    EXPECT_EQ(Read(a).cells, (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(shared.Data(), Elements(a));
}

// Outside the data of a storage or an empty handle, every matrix reads and writes the one matrix
// dummy, which keeps the last value written there; the vector's dummy is another.
TEST_F(SharedMatrixTest, WritesOutsideTheDataLandInTheMatrixDummy) {
    Z91_Matrix m;
    ASSERT_TRUE(m.Resize(1, 1, 0, 1));
    Z91_Matrix other;
    // This write comes before the first read of the dummy, because the dummy is shared by the
    // matrices and may still hold a value from elsewhere.
    Z91_MatrixElement{&m, 0, 5}.Ref() = 77;
    EXPECT_EQ((Z91_MatrixElement{&other, 0, 0}.Get()), 77);
    EXPECT_EQ((Z91_MatrixElement{&m, -1, 0}.Get()), 77);
    // A proxy without a matrix is not symmetric: its write lands in the dummy, while its read
    // gives 0 and not the 78 just written.
    Z91_MatrixElement{nullptr, 0, 0}.Ref() = 78;
    EXPECT_EQ((Z91_MatrixElement{&m, 1, 0}.Get()), 78);
    EXPECT_EQ((Z91_MatrixElement{nullptr, 0, 0}.Get()), 0.0) << "a proxy without a matrix reads 0";
    Z91_Vector vector;
    Z91_VectorElement{&vector, 0, 0}.Ref() = 79;
    EXPECT_EQ((Z91_MatrixElement{&other, 0, 0}.Get()), 78) << "the vector's dummy is its own";
    EXPECT_EQ((Z91_VectorElement{&vector, 0, 0}.Get()), 79);
    EXPECT_EQ(Values(m), (std::vector<double>{0}));

    Z91_Matrix wide;
    ASSERT_TRUE(wide.Resize(2, 2, 0, 1));
    Z91_MatrixElement{&wide, 1, 0}.Ref() = 5;
    // Row and column are checked separately. As a flat index, row 0, column 2 would be 0 * 2 + 2 =
    // 2, the cell that holds the 5.
    EXPECT_EQ((Z91_MatrixElement{&wide, 0, 2}.Get()), 78) << "column 2 of row 0 is not row 1";
    Z91_MatrixElement{&wide, 0, 2}.Ref() = 6;
    EXPECT_EQ(Values(wide), (std::vector<double>{0, 0, 5, 0}));
    EXPECT_EQ((Z91_MatrixElement{&other, 0, 0}.Get()), 6);
}

TEST_F(SharedMatrixTest, SortsMakePrivate) {
    Z91_Matrix m;
    ASSERT_TRUE(m.Resize(3, 2, 0, 0));
    const double cells[] = {3, 30, 1, 10, 2, 20};
    for (int i = 0; i < 6; ++i) Z91_MatrixElement{&m, i / 2, i % 2}.Ref() = cells[i];
    Z91_Matrix shared = m;
    // Whole rows move with their key, so 10 stays beside 1. The second argument selects ascending
    // order with 1 and descending with 0.
    m.SortRowsByColumn(0, 1);
    EXPECT_EQ(Values(m), (std::vector<double>{1, 10, 2, 20, 3, 30}));
    EXPECT_EQ(Values(shared), (std::vector<double>{3, 30, 1, 10, 2, 20}));
    // Row 0 is 1, 10, and in descending order the 10 comes first, so the two columns change places
    // in all three rows.
    m.SortColumnsByRow(0, 0);
    EXPECT_EQ(Values(m), (std::vector<double>{10, 1, 20, 2, 30, 3}));
    // Keys -1 and 2 lie on either side of the valid columns 0 and 1.
    m.SortRowsByColumn(-1, 1);
    m.SortRowsByColumn(2, 0);
    EXPECT_EQ(Values(m), (std::vector<double>{10, 1, 20, 2, 30, 3})) << "a key outside moves nothing";
}

TEST_F(SharedMatrixTest, StoresAndReadsBack) {
    Z91_Matrix m;
    ASSERT_TRUE(m.Resize(2, 2, 0, 0));
    for (int i = 0; i < 4; ++i) Z91_MatrixElement{&m, i / 2, i % 2}.Ref() = i + 0.5;
    m.StoreToVariable(b);
    EXPECT_EQ(Read(b).rows, 2);
    EXPECT_EQ(Read(b).cells, (std::vector<double>{0.5, 1.5, 2.5, 3.5}));

    Z91_Matrix back;
    back.AttachVariable(b, 0);
    EXPECT_EQ(Values(back), Values(m));
    // Source and target are the same cells here, so the store must not lose them while it sizes
    // the variable.
    back.StoreToVariable(b);
    EXPECT_EQ(Read(b).cells, (std::vector<double>{0.5, 1.5, 2.5, 3.5})) << "stored into the variable it views";

    // Storing an empty handle shrinks the variable to 0 x 0, so the earlier values do not remain.
    Z91_Matrix().StoreToVariable(b);
    EXPECT_EQ(Read(b).rows, 0);
    EXPECT_EQ(Read(b).cols, 0);
}

TEST_F(SharedMatrixTest, ViewsWithoutElementsAreEmpty) {
    double cells[] = {1, 2};
    Z91_Matrix m;
    // A negative row count gives an empty view, yet a read still returns the view's fill 4 and not
    // the shared dummy.
    m.SetView(cells, -1, 2, 4);
    EXPECT_EQ(m.Rows(), 0);
    EXPECT_EQ((Z91_MatrixElement{&m, 0, 0}.Get()), 4);
    m.SetView(cells, 1, 2, 4);
    EXPECT_EQ((Z91_MatrixElement{&m, 0, 1}.Get()), 2);
    Z91_MatrixElement{&m, 0, 1}.Ref() = 5;
    EXPECT_EQ(cells[1], 2) << "a view is never written";
}

}  // namespace
