// The shared vector: copy-on-write between handles and views, reads and writes outside the data,
// growth through the element proxy, its storage's resize and sort, and storing into a variable.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/tables/Z91SharedArray.h"
#include "tests/unit/resulttables/MatrixVariables.h"

namespace {

using SharedVectorTest = MatrixVariables;

// Copies the elements out so that results can be compared by value. A null Data() gives an empty
// list without asking for the count.
std::vector<double> Values(const Z91_Vector& v) {
    return v.Data() != nullptr ? std::vector<double>(v.Data(), v.Data() + v.Count()) : std::vector<double>{};
}

// Resize is asked neither to keep nor to fill, which is enough because the loop writes each
// element. The check is EXPECT_TRUE since the ASSERT macros return without a value and so cannot
// stand in a function that returns one.
Z91_Vector VectorOf(const std::vector<double>& values) {
    Z91_Vector v;
    EXPECT_TRUE(v.Resize(static_cast<int32_t>(values.size()), 0, 0));
    for (std::size_t i = 0; i < values.size(); ++i) Z91_VectorElement{&v, static_cast<int32_t>(i), 0}.Ref() = values[i];
    return v;
}

TEST_F(SharedVectorTest, CopiesShareUntilOneIsWritten) {
    Z91_Vector first = VectorOf({1, 2, 3});
    Z91_Vector second = first;
    ASSERT_EQ(second.storage, first.storage);
    EXPECT_EQ(first.storage->refs, 2);

    // Taking the reference is what separates the two handles: second gets storage of its own, the
    // count on first falls from 2 to 1, and the 20 lands in second alone.
    Z91_VectorElement{&second, 1, 0}.Ref() = 20;
    EXPECT_NE(second.storage, first.storage);
    EXPECT_EQ(first.storage->refs, 1);
    EXPECT_EQ(Values(first), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Values(second), (std::vector<double>{1, 20, 3}));

    Z91_Vector third;
    third.ShareStorage(first.storage);
    // The first call raised the count from 1 to 2. This one finds the same storage and must leave
    // the count at 2, or the single Release below could not bring it back to 1.
    third.ShareStorage(first.storage);
    EXPECT_EQ(first.storage->refs, 2) << "sharing the storage it holds changes nothing";
    third.Assign(third);
    EXPECT_EQ(first.storage->refs, 2);
    third.Release();
    EXPECT_EQ(first.storage->refs, 1);
}

TEST_F(SharedVectorTest, AViewOnAVariableIsCopiedAtTheFirstWrite) {
    Set(a, 2, 2, {1, 2, 3, 4});
    Z91_Vector v;
    v.AttachVariable(a, -1.0);
    ASSERT_NE(v.view, nullptr);
    EXPECT_EQ(v.Count(), 4);
    EXPECT_EQ(v.Data(), Elements(a)) << "reading copies nothing";
    // The copy is made before v is written, so that alias still looks at the variable after v has
    // given up its view.
    Z91_Vector alias = v;
    EXPECT_EQ(alias.Data(), Elements(a)) << "a copy of a view looks at the same doubles";

    // Index 3 lies inside the four viewed doubles, so this is a plain write and not growth. It
    // still has to copy all four first, otherwise the 40 would show up in the variable.
    Z91_VectorElement{&v, 3, 0}.Ref() = 40;
    EXPECT_EQ(v.view, nullptr);
    EXPECT_EQ(Values(v), (std::vector<double>{1, 2, 3, 40}));
    EXPECT_EQ(Read(a).cells, (std::vector<double>{1, 2, 3, 4}));
    alias.AssignView(alias.view);
    EXPECT_EQ(alias.Data(), Elements(a)) << "its own view assigned to a handle changes nothing";
}

TEST_F(SharedVectorTest, VariablesWithoutDoublesGiveEmptyViews) {
    // This variable gets a real 2 by 2 array, so its view is empty despite the data it has.
    // Nothing has been set in a.
    ASSERT_EQ(kivResizeVarArray(logical.GetValueAddress(), 2, 2, 0, nullptr), 1);
    for (BlockVariable* variable : {static_cast<BlockVariable*>(&a), static_cast<BlockVariable*>(&logical),
                                    static_cast<BlockVariable*>(&scalar)}) {
        Z91_Vector v;
        v.AttachVariable(*variable, 5.0);
        EXPECT_TRUE(v.IsEmpty());
        EXPECT_EQ(v.Data(), nullptr);
        // Index 0 is already outside an empty view, so the read gives the fill passed to
        // AttachVariable.
        EXPECT_EQ((Z91_VectorElement{&v, 0, 0}.Get()), 5.0);
    }
}

TEST_F(SharedVectorTest, GrowingThroughTheProxyExtendsWithZeros) {
    Z91_Vector v;
    // Writing index 5 of an empty vector needs a count of 6. The five elements before it were
    // never written and must read 0.
    Z91_VectorElement{&v, 5, 1}.Ref() = 7;
    EXPECT_EQ(Values(v), (std::vector<double>{0, 0, 0, 0, 0, 7}));
    Z91_VectorElement{&v, 1, 1}.Ref() = 1;
    EXPECT_EQ(v.Count(), 6) << "an index inside needs no growth";
    Z91_VectorElement{&v, 6, 1}.Ref() = 8;
    EXPECT_EQ(Values(v), (std::vector<double>{0, 1, 0, 0, 0, 7, 8})) << "the index equal to the count grows";
}

// Outside the data a view reads its fill; every other handle reads the one shared dummy, which
// keeps whatever was last written outside the data of any vector.
TEST_F(SharedVectorTest, ReadsOutsideTheDataGiveTheFillOrWhatWasLastWrittenOutside) {
    double outside[] = {1, 2};
    Z91_Vector view;
    view.SetView(outside, 2, 9.5);
    Z91_Vector stored = VectorOf({1});
    Z91_Vector empty;
    // The dummy is shared, so its content may come from anything that ran earlier. The test writes
    // 123 itself before it expects a value there. Index -1 neither grows the vector nor touches
    // its one element, as the check of stored further down confirms.
    Z91_VectorElement{&stored, -1, 0}.Ref() = 123;
    EXPECT_EQ((Z91_VectorElement{&stored, 1, 0}.Get()), 123);
    EXPECT_EQ((Z91_VectorElement{&empty, 0, 0}.Get()), 123) << "another vector reads it too";
    EXPECT_EQ((Z91_VectorElement{&stored, -1, 0}.Get()), 123) << "a read leaves it";
    // Such a proxy is not symmetric: its write reaches the shared dummy, where empty then finds
    // 456, but its own read gives 0.
    Z91_VectorElement{nullptr, 0, 0}.Ref() = 456;
    EXPECT_EQ((Z91_VectorElement{&empty, 3, 0}.Get()), 456) << "written through a proxy without a vector";
    EXPECT_EQ((Z91_VectorElement{nullptr, 0, 0}.Get()), 0.0) << "a proxy without a vector reads 0";
    // Both ends are tried: -1 lies before the first element, and 2 equals the count and so lies
    // just past the last. The 456 in the dummy must not show through.
    EXPECT_EQ((Z91_VectorElement{&view, -1, 0}.Get()), 9.5);
    EXPECT_EQ((Z91_VectorElement{&view, 2, 0}.Get()), 9.5);
    EXPECT_EQ(Values(stored), (std::vector<double>{1}));
    EXPECT_EQ(outside[0], 1);
}

TEST_F(SharedVectorTest, StorageResizeKeepsFillsOrEmpties) {
    struct Case {
        const char* what;
        // These are the arguments of Resize in their order. Each case starts from the values 1, 2,
        // 3 and a fill of 8. Fill without keep depends on the direction: going down to 2
        // overwrites everything and gives 8, 8, while going up to 4 gives 0, 0, 0, 8, because only
        // the element past the old count of 3 is filled.
        int32_t n, keep, fill;
        bool result;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"shorter, kept", 2, 1, 1, true, {1, 2}},
        {"shorter, filled", 2, 0, 1, true, {8, 8}},
        {"shorter, neither", 2, 0, 0, true, {1, 2}},
        {"longer, kept and filled", 5, 1, 1, true, {1, 2, 3, 8, 8}},
        {"longer, kept", 4, 1, 0, true, {1, 2, 3, 0}},
        {"longer, filled only after the old count", 4, 0, 1, true, {0, 0, 0, 8}},
        {"zero empties", 0, 1, 1, true, {}},
        {"negative empties", -1, 1, 1, true, {}},
    };
    for (const Case& step : cases) {
        Z91_VectorStorage s;
        s.fill = 8;
        ASSERT_TRUE(s.Resize(3, 0, 0));
        for (int i = 0; i < 3; ++i) s.data[i] = i + 1;
        EXPECT_EQ(s.Resize(step.n, step.keep, step.fill), step.result) << step.what;
        // For the emptied cases the pointer is null and the count 0, which is a valid empty range.
        EXPECT_EQ(std::vector<double>(s.data, s.data + s.count), step.expected) << step.what;
        if (step.expected.empty()) {
            EXPECT_EQ(s.data, nullptr) << step.what << ": the array is freed";
        }
    }
}

TEST_F(SharedVectorTest, SortMakesPrivateAndOrdersTheValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Z91_Vector shared = VectorOf({3, 1, 2});
    Z91_Vector v = shared;
    // v and shared hold the same storage here, so sorting in place would reorder both. The next
    // two checks show that only v changes.
    v.Sort(1);
    EXPECT_EQ(Values(v), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Values(shared), (std::vector<double>{3, 1, 2}));
    v.Sort(0);
    EXPECT_EQ(Values(v), (std::vector<double>{3, 2, 1}));

    // No walk first: even an ordered vector goes through the selection, which moves a NaN last
    // when ascending and never moves it up when descending.
    Z91_Vector withNaN = VectorOf({nan, 1});
    withNaN.Sort(1);
    EXPECT_EQ(Values(withNaN)[0], 1);
    // A NaN is unequal even to itself, so comparing whole vectors would fail. Each position is
    // checked on its own instead.
    EXPECT_TRUE(std::isnan(Values(withNaN)[1]));
    withNaN.Sort(0);
    EXPECT_EQ(Values(withNaN)[0], 1);
    // A descending walk would pass this NaN and call the vector ordered.
    Z91_Vector nanInside = VectorOf({1, nan, 3});
    // The expected order is 3, NaN, 1: the two numbers change places around the NaN, which stays
    // in the middle.
    nanInside.Sort(0);
    EXPECT_EQ(Values(nanInside)[0], 3);
    EXPECT_TRUE(std::isnan(Values(nanInside)[1]));
    EXPECT_EQ(Values(nanInside)[2], 1);
}

TEST_F(SharedVectorTest, StoresAsOneRow) {
    Z91_Vector v = VectorOf({1, 2, 3});
    v.StoreToVariable(a);
    const MatrixContents stored = Read(a);
    EXPECT_EQ(stored.rows, 1);
    EXPECT_EQ(stored.cols, 3);
    EXPECT_EQ(stored.cells, (std::vector<double>{1, 2, 3}));

    Z91_Vector back;
    back.AttachVariable(a, 0);
    EXPECT_EQ(Values(back), (std::vector<double>{1, 2, 3}));

    // Storing an empty vector is not skipped: the 1 by 3 matrix from above becomes 0 by 0, and the
    // variable still counts as having data.
    Z91_Vector().StoreToVariable(a);
    EXPECT_TRUE(Read(a).hasData);
    EXPECT_EQ(Read(a).rows, 0);
    EXPECT_EQ(Read(a).cols, 0);

    // Neither variable can take a row of doubles. The first was not resized in this test, so
    // finding it without data afterwards shows that the store created nothing.
    v.StoreToVariable(logical);
    v.StoreToVariable(scalar);
    EXPECT_FALSE(logical.HasData());
}

// The host reuses the variable's storage for a resize that does not grow it and overwrites what a
// resize does not keep: a vector that views the variable must still store its own values.
TEST_F(SharedVectorTest, StoresIntoTheVariableItViews) {
    Set(a, 2, 3, {1, 2, 3, 4, 5, 6});
    Z91_Vector v;
    v.AttachVariable(a, 0);
    // The 2 by 3 source becomes a 1 by 6 target with the same six cells, so the resize does not
    // grow and source and target can be the same memory.
    v.StoreToVariable(a);
    const MatrixContents stored = Read(a);
    EXPECT_EQ(stored.rows, 1);
    EXPECT_EQ(stored.cells, (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST_F(SharedVectorTest, AFailedStoreLeavesTheVariable) {
    Set(a, 1, 1, {5});
    Z91_Vector v = VectorOf({1, 2, 3});
    // The failure is armed only after the variable and the vector are ready, so that it meets the
    // store. Going from one cell to three needs new memory, and the old 5 must survive when there
    // is none.
    host::Host::Instance().FailMatrixAllocation(1);
    v.StoreToVariable(a);
    EXPECT_EQ(Read(a).cells, (std::vector<double>{5}));
}

}  // namespace
