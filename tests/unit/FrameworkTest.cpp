// The framework in-process: this test program carries the host and the newer calculator variant
// of the framework, which bound the host's services when the program started.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "abi/HostMeanings.h"
#include "framework/BlockVariables.h"
#include "framework/HugeDouble.h"
#include "framework/ServiceTable.h"
#include "framework/Startup.h"
#include "host/CallLog.h"
#include "host/Host.h"
#include "host/Ledger.h"
#include "tests/HostFixture.h"

namespace {

using host::Host;

TEST(StartupTest, BindsEveryServiceAndFetchesHugeDouble) {
    EXPECT_TRUE(AllServicesBound);
    // Looking at each slot as well as the flag catches a flag that is set while a service is still
    // unbound.
    for (void* slot : ServiceTable) EXPECT_NE(slot, nullptr);
    EXPECT_EQ(HugeDouble, Host::Instance().HugeDouble());
}

class StartupHostTest : public HostFixture {};

TEST_F(StartupHostTest, ThreadNotificationsDoNothing) {
    // Reasons 2 and 3 are the thread attach and thread detach notifications of a Windows DLL entry
    // point. Both must report success, and the empty log shows that neither led to a host call.
    EXPECT_EQ(AttachHook(nullptr, 2, nullptr), 1);
    EXPECT_EQ(AttachHook(nullptr, 3, nullptr), 1);
    EXPECT_TRUE(host::CallLog::Instance().Calls().empty());
}

TEST(StartupTest, ResetValueByKind) {
    // Only the exact value 4 selects zero. The list includes near misses: -4 has the same
    // magnitude, 0x104 has 4 in its lowest byte and 0x04000000 has it in its highest, so comparing
    // a single byte or the absolute value would fail here.
    for (int32_t kind : {4, 0, 5, -4, 0x104, 0x04000000}) {
        // The value starts at 7.0, which is neither possible result, so a call that writes nothing
        // is noticed.
        KindValueRecord r{kind, {1, 2, 3, 4, 5}, 7.0};
        EXPECT_EQ(ResetValueByKind(&r), 1);
        EXPECT_EQ(r.value, kind == 4 ? 0.0 : HugeDouble) << kind;
        EXPECT_EQ(r.kind, kind);
        // The reset may touch only the value: the kind and the last of the unspecified fields must
        // come through unchanged.
        EXPECT_EQ(r.unspecified[4], 5);
    }
}

TEST(DoubleTestsTest, NaNCountsAsEqualAndAsMissing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double a, b;
        bool equal;
    };
    // A NaN on either side makes the pair equal, unlike the built-in comparison, which is false
    // for NaN even against itself. The remaining rows agree with the ordinary operator, including
    // 0.0 against -0.0.
    const Case cases[] = {{1.0, 1.0, true},
                          {1.0, 2.0, false},
                          {nan, 2.0, true},
                          {2.0, nan, true},
                          {nan, nan, true},
                          {0.0, -0.0, true},
                          {HugeDouble, HugeDouble, true}};
    for (const Case& c : cases) EXPECT_EQ(DoublesEqual(c.a, c.b), c.equal) << c.a << " " << c.b;
    EXPECT_TRUE(IsMissing(HugeDouble));
    EXPECT_TRUE(IsMissing(nan));
    EXPECT_FALSE(IsMissing(0.0));
    // Infinity is an ordinary value here; the missing marks tested are HugeDouble and NaN.
    EXPECT_FALSE(IsMissing(std::numeric_limits<double>::infinity()));
}

// Accessor sets for the signatures whose layouts are worth pinning.
struct MatrixPair {
    static constexpr char Signature[] = "{SSMDMD}";
    SignalVariable a, b;
    DoubleMatrixVariable x, y;
    void Bind(void* area) {
        static const char* const names[] = {"Start", "Ready", "X", "Y"};
        BindVariables<Signature>(area, names, a, b, x, y);
    }
};

// Mixes one-, four- and eight-byte variables so that wider ones follow single bytes, where any
// alignment padding would shift the offsets.
struct Recorder {
    static constexpr char Signature[] = "{SSSDMDISII}";
    SignalVariable s0, s1, s2;
    DoubleVariable d3;
    DoubleMatrixVariable m4;
    IntVariable i5;
    SignalVariable s6;
    IntVariable i7, i8;
    // No name table is given, so binding must cope with null names.
    void Bind(void* area) { BindVariables<Signature>(area, nullptr, s0, s1, s2, d3, m4, i5, s6, i7, i8); }
};

template <class A>
std::ptrdiff_t OffsetOf(const A& accessor, void* area) {
    // Gives the distance in bytes from the start of the area. It means something only for an
    // accessor already bound into that same area.
    return static_cast<unsigned char*>(accessor.valueAddress) - static_cast<unsigned char*>(area);
}

TEST(BindVariablesTest, OffsetsFollowThePackedLayout) {
    unsigned char area[64] = {};
    MatrixPair pair;
    pair.Bind(area);
    EXPECT_EQ(OffsetOf(pair.a, area), 0);
    EXPECT_EQ(OffsetOf(pair.b, area), 1);
    EXPECT_EQ(OffsetOf(pair.x, area), 2);
    // Two signals fill bytes 0 and 1, x takes bytes 2 to 9, and y therefore starts at 10.
    EXPECT_EQ(OffsetOf(pair.y, area), 10);
    // The index counts variables, not signature letters: y is variable 3 although its M is the
    // fifth letter.
    EXPECT_EQ(pair.y.varIndex, 3);
    EXPECT_EQ(pair.x.bound, 1);
    EXPECT_EQ(pair.y.bound, 1);
    EXPECT_STREQ(pair.y.varName, "Y");

    Recorder r;
    r.Bind(area);
    // Each offset is the previous one plus the previous size: three signals reach 3, the double
    // ends at 11, the matrix slot at 19, the integer at 23 and the signal at 24, leaving 24 and 28
    // for the last two integers.
    const std::ptrdiff_t expected[] = {0, 1, 2, 3, 11, 19, 23, 24, 28};
    const BlockVariable* all[] = {&r.s0, &r.s1, &r.s2, &r.d3, &r.m4, &r.i5, &r.s6, &r.i7, &r.i8};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(all[i]->varIndex, i);
        EXPECT_EQ(static_cast<unsigned char*>(all[i]->valueAddress) - area, expected[i]) << i;
    }
    // The last integer starts at 28 and adds four bytes, which gives 32 with no padding at the
    // end.
    EXPECT_EQ(signature::AreaSize(Recorder::Signature), 32);
}

// A model class whose variables come from a table, the way every model's do.
class TableModel {
public:
// The include below reads the table through this macro, so the macro has to be defined before it.
// The accessors, Signature, Names, Offsets and BindVariables used by the next test come from
// there.
#define KIVBCPP_VARIABLE_TABLE "tests/unit/TableModel.def"
#include "framework/ModelVariables.inc"
};

TEST(ModelVariablesTest, SignatureNamesLayoutAndBindingFollowTheTable) {
    // These checks run at compile time, so a wrong table stops the build. The string_view makes
    // the comparison look at the characters; comparing the arrays directly would compare
    // addresses.
    static_assert(std::string_view(TableModel::Signature) == "{SIMDMLD}");
    static_assert(TableModel::VariableCount == 5 && TableModel::AreaSize == 29);
    // The signal takes 1 byte, the count 4, each matrix slot 8 and the level 8, so the variables
    // start at 0, 1, 5, 13 and 21 and the area ends at 29.
    static_assert(TableModel::Offsets == std::array{0, 1, 5, 13, 21});
    static_assert(static_cast<int>(TableModel::Var::Flags) == 3);
    EXPECT_EQ(std::vector<std::string>(std::begin(TableModel::Names), std::end(TableModel::Names)),
              (std::vector<std::string>{"Start", "Count", "Table", "Flags", "Level"}));

    // The buffer is exactly AreaSize long, so Level, in bytes 21 to 28, reaches its very last
    // byte.
    unsigned char area[29] = {};
    TableModel model;
    model.BindVariables(area);
    const BlockVariable* all[] = {&model.Start, &model.Count, &model.Table, &model.Flags, &model.Level};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(all[i]->varIndex, i);
        EXPECT_EQ(static_cast<unsigned char*>(all[i]->valueAddress) - area, TableModel::Offsets[i]) << i;
    }
    EXPECT_EQ(model.Table.bound, 1);
    EXPECT_STREQ(model.Table.varName, "Table");
    EXPECT_STREQ(model.Flags.varName, "Flags");
    model.Level.Set(2.5);
    // Reading the raw bytes at offset 21 proves that Set wrote into the area and not into a copy
    // held by the accessor.
    EXPECT_EQ(LoadValue<double>(area + 21), 2.5);
}

TEST(AccessorTest, UnboundMatrixHasNoDataAndScalarsHaveNoAccessData) {
    DoubleMatrixVariable m;
    EXPECT_EQ(m.varIndex, -1);
    // An unbound matrix points at a shared empty slot instead of null, so asking for its size
    // gives 0 by 0 without a special case in the caller.
    EXPECT_EQ(m.GetValueAddress(), EmptyMatrixSlot);
    EXPECT_FALSE(m.HasData());
    EXPECT_EQ(m.Rows(), 0);
    EXPECT_EQ(m.Cols(), 0);

    DoubleVariable d;
    // The sevens are markers: a scalar answers 0 and must leave the caller's record untouched.
    VarArrayAccessData out{7, 7, 7, 7, nullptr};
    EXPECT_EQ(d.GetAccessData(&out), 0);
    EXPECT_EQ(out.rows, 7);
}

class MatrixAccessorTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // The block is described by the same signature that Bind uses, so the area the host
        // allocates and the offsets the accessors compute agree.
        host::BlockDescription d = host::DescriptionFromSignature(MatrixPair::Signature);
        block_ = &Host::Instance().CreateBareBlock(d, "pair");
        pair_.Bind(block_->area.get());
    }
    host::HostBlock* block_ = nullptr;
    MatrixPair pair_;
};

TEST_F(MatrixAccessorTest, ElementOutsideReadsZeroAndLosesWrites) {
    pair_.x.Resize(2, 2, 0);
    ASSERT_EQ(pair_.x.Rows(), 2);
    pair_.x.Element(0, 0) = 1.0;
    pair_.x.Element(1, 1) = 5.0;
    EXPECT_EQ(pair_.x.Element(1, 1), 5.0);
    // These are a negative row, a column equal to the column count and a row equal to the row
    // count. The middle one matters most: in a 2 by 2 matrix stored row by row, (0, 2) works out
    // to flat index 2, which is the valid element (1, 0), so each index must be checked against
    // its own dimension.
    for (auto [row, col] : {std::pair{-1, 0}, std::pair{0, 2}, std::pair{2, 0}}) {
        pair_.x.Element(row, col) = 9.0;
        // The value written just before must not be readable again, even though Element returned
        // something that could be assigned to.
        EXPECT_EQ(pair_.x.Element(row, col), 0.0);
    }
    // The neighbouring elements still hold their values, so the lost writes did not land inside
    // the matrix.
    EXPECT_EQ(pair_.x.Element(0, 0), 1.0);
    EXPECT_EQ(pair_.x.Element(1, 1), 5.0);
    EXPECT_EQ(Host::Instance().RefusedIndexes().back().varName, "X");
}

TEST_F(MatrixAccessorTest, AssignCopiesWhenBoundAndRefersWhenNot) {
    pair_.x.Resize(1, 3, 0);
    pair_.x.Element(0, 2) = 4.0;
    pair_.y.Assign(pair_.x);
    EXPECT_EQ(pair_.y.Cols(), 3);
    // Both matrices are bound, so the contents are copied: the blocks differ while size and
    // elements match.
    EXPECT_NE(pair_.y.Block(), pair_.x.Block());
    EXPECT_EQ(pair_.y.Element(0, 2), 4.0);

    DoubleMatrixVariable unbound;
    unbound.Assign(pair_.x);
    // An accessor without a slot of its own takes over the address of the source. It then works on
    // the very same matrix and depends on that area staying alive.
    EXPECT_EQ(unbound.valueAddress, pair_.x.valueAddress);
    EXPECT_EQ(pair_.x.Cols(), 3);
}

// The logical matrix shares the double matrix's code: its elements must be addressed at one
// byte each, as the host lays them out.
struct LogicalFlags {
    static constexpr char Signature[] = "{SML}";
    SignalVariable s;
    LogicalMatrixVariable m;
};

class LogicalMatrixAccessorTest : public HostFixture {};

TEST_F(LogicalMatrixAccessorTest, ElementsAreOneByteEach) {
    using Flags = LogicalFlags;
    Flags flags;
    host::BlockDescription d = host::DescriptionFromSignature(Flags::Signature);
    host::HostBlock& block = Host::Instance().CreateBareBlock(d, "flags");
    static const char* const names[] = {"S", "M"};
    BindVariables<Flags::Signature>(block.area.get(), names, flags.s, flags.m);
    flags.m.Resize(2, 3, 0);
    ASSERT_EQ(flags.m.Rows(), 2);
    ASSERT_EQ(flags.m.Cols(), 3);
    flags.m.Element(1, 2) = 1;
    flags.m.Element(0, 1) = 1;
    // The elements start right behind the block header. Stored row by row at one byte each, (1, 2)
    // is byte 1 * 3 + 2 = 5 and (0, 1) is byte 1, hence the ones at positions 1 and 5.
    const auto* elements = reinterpret_cast<const unsigned char*>(flags.m.Block()) + VarArrayBlockHeaderSize;
    EXPECT_EQ(std::vector<unsigned char>(elements, elements + 6), (std::vector<unsigned char>{0, 1, 0, 0, 0, 1}));
    // Row 2 is one past the end, and is refused here just as in the double matrix.
    flags.m.Element(2, 0) = 1;
    EXPECT_EQ(flags.m.Element(2, 0), 0);
    EXPECT_EQ(Host::Instance().RefusedIndexes().back().varName, "M");
}

class StaticVariableTest : public HostFixture {};

TEST_F(StaticVariableTest, WarnsOnceOnFirstAccess) {
    StaticVariable s("Z91_FCalc7.mdl");
    EXPECT_EQ(s.GetValueAddress(), &s.storage);
    EXPECT_EQ(s.GetAccessData(nullptr), 0);
    // The second and third accesses return the same results as a first one would, but add no
    // further message box.
    EXPECT_EQ(s.GetValueAddress(), &s.storage);
    ASSERT_EQ(Host::Instance().MessageBoxes().size(), 1u);
    EXPECT_EQ(Host::Instance().MessageBoxes()[0].caption, "Z91_FCalc7.mdl");
    EXPECT_EQ(Host::Instance().MessageBoxes()[0].flags, MESSAGE_BOX_ERROR);
    // The text is compared as raw bytes, by its first four and its total length, so the check does
    // not depend on the encoding of this source.
    EXPECT_EQ(Host::Instance().MessageBoxes()[0].text.substr(0, 4), "\xCF\xF0\xE8 ");
    EXPECT_EQ(Host::Instance().MessageBoxes()[0].text.size(), 76u);

    // The other slot warns as well when it comes first, and only then.
    StaticVariable first("QevZ91RhoTableCalc9.mdl");
    VarArrayAccessData out{};
    EXPECT_EQ(first.GetAccessData(&out), 0);
    // Whether a warning was given is remembered per variable, so this new one adds a second box to
    // the one already recorded.
    ASSERT_EQ(Host::Instance().MessageBoxes().size(), 2u);
    EXPECT_EQ(first.GetValueAddress(), &first.storage);
    EXPECT_EQ(Host::Instance().MessageBoxes().size(), 2u);
    EXPECT_EQ(Host::Instance().MessageBoxes()[1].caption, "QevZ91RhoTableCalc9.mdl");
}

TEST(DynStringVariableTest, OwnsOneHostTextAtATime) {
    // Other live allocations may exist already, so the test compares against this starting count
    // and not against zero.
    const std::size_t live = host::MemoryLedger::Instance().LiveCount();
    {
        DynStringVariable v;
        // Before any assignment the text reads as an empty string, so readers need no null check.
        EXPECT_STREQ(v.Read(), "");
        EXPECT_EQ(v.GetValueAddress(), &v.text);
        v.Assign("first");
        v.Assign("second");
        EXPECT_STREQ(v.Read(), "second");
        // Two assignments leave just one more live allocation, so the second one freed the first
        // text.
        EXPECT_EQ(host::MemoryLedger::Instance().LiveCount(), live + 1);
        // Assigning its own text must copy before the old text goes.
        v.Assign(v.text);
        EXPECT_STREQ(v.Read(), "second");
    }
    // Leaving the scope runs the destructor, which must give the last text back to the host.
    EXPECT_EQ(host::MemoryLedger::Instance().LiveCount(), live);
}

TEST(ServiceListTest, HoldsTheFixedOrderedNames) {
    // A set drops repeats, so a size of 551 shows that many distinct names.
    std::set<std::string> unique(std::begin(ServiceNames), std::end(ServiceNames));
    EXPECT_EQ(unique.size(), 551u);
    EXPECT_STREQ(ServiceNames[0], "kivServiceVersion");
    // Pinning both ends of the older part fixes the positions: it ends at 541, and the nine newer
    // names follow at 542 to 550. A name inserted in between would shift them and fail.
    EXPECT_STREQ(ServiceNames[541], "kivSortVarArray");
    const char* const newer[] = {"kivSetZoomPercentDbl",   "kivBringAppToFrontEx", "kivShowSeeAlsoExamples",
                                 "kivCanEditSystem",       "kivFORMMakeSearch",    "kivFORMAddSearchResult",
                                 "kivFORMGetSearchResult", "kivBMPCreateEx",       "kivFORMTBLExchangeLines"};
    for (int k = 0; k < 9; ++k) EXPECT_STREQ(ServiceNames[542 + k], newer[k]);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    for (const char* name : ServiceNames) EXPECT_EQ(std::string(name).rfind("kiv", 0), 0u) << name;
}

}  // namespace
