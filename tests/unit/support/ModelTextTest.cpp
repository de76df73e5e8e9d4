// Reading model texts: function-text identity up to the order list, and structure comparison.
#include <string>
#include <vector>

#include "plugins/tabulator10/DefaultModelText.h"
#include "plugins/tabulator6/DefaultModelText.h"
#include "plugins/tabulator9/DefaultModelText.h"
#include "support/files/ModelText.h"
#include "tests/unit/support/ArrayTexts.h"
#include "tests/unit/support/HostMemoryTest.h"

namespace {

using ModelTextTest = HostMemoryTest;

// Each text is cut at the first "\n#ORDER#", line feed included, and what remains must match byte
// for byte. That is why "}\n#ORDER#" and "}\n" differ: the first is cut to "}", the second keeps
// its line feed. A marker at the very start of a text cuts nothing. Null equals only null, not the
// empty text.
TEST_F(ModelTextTest, SameFunctionTextIgnoresEverythingFromTheOrderList) {
    const struct {
        const char* a;
        const char* b;
        int32_t same;
    } cases[] = {
        {"V x V 0\nF\n}\n#ORDER#\nx\ny", "V x V 0\nF\n}\n#ORDER#\ny\nx", 1},
        {"V x V 0\nF\n}\n#ORDER#\nx", "V x V 0\nF\n}", 1},
        {"V x V 0\nF\n}", "V x V 1\nF\n}", 0},
        {"V x V 0\nF\n}\n#ORDER#", "V x V 0\nF\n}\n", 0},
        {"#ORDER#\nx", "#ORDER#\ny", 0},  // no line feed before the list: compared whole
        {"#ORDER#\nx", "#ORDER#\nx", 1},
        {"ab", "abc", 0},
        {nullptr, "", 0},
        {"", nullptr, 0},
        {nullptr, nullptr, 1},
        {"", "", 1},
        {"", "\n#ORDER#\nx", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Z91_SameFunctionText(c.a, c.b), c.same)
            << (c.a != nullptr ? c.a : "(null)") << " | " << (c.b != nullptr ? c.b : "(null)");
        EXPECT_EQ(Z91_SameFunctionText(c.b, c.a), c.same) << "the test is symmetric";
    }
}

TEST_F(ModelTextTest, SplitCutsVariableLinesAfterTheTypeWordAndStopsAtTheOrderList) {
    Z91_StringArray variables;
    Z91_StringArray others;
    // A variable line loses its default value, so only its first three words are compared. Other
    // lines are kept whole and in order, and nothing from the order list may reach either array.
    Z91_SplitModelText(tabulator9::DefaultModelText, &variables, &others);
    EXPECT_EQ(Texts(variables), (std::vector<std::string>{"V a V", "V b V", "V c V", "V k V", "V x V", "V y V"}));
    EXPECT_EQ(Texts(others),
              (std::vector<std::string>{"F", "T\xD1\xE8\xED\xF3\xF1 x", "X", "C", "|if (y>x) return -a*(y-x)+k*x;",
                                        "|return -b*(x-y)+k*x;", "}"}));
}

TEST_F(ModelTextTest, SplitHandlesTabsShortLinesAndTextsWithoutOrderList) {
    Z91_StringArray variables;
    Z91_StringArray others;
    // Tabs separate words just as spaces do and survive in the result: "S\tlo\tV\t7 extra" is cut
    // after the third word. "V x" has only two words and stays as it is. "#ORDERS#" merely
    // resembles the marker, so it counts as an ordinary line.
    Z91_SplitModelText("S\tlo\tV\t7 extra\nV x\nF\n#ORDERS#", &variables, &others);
    EXPECT_EQ(Texts(variables), (std::vector<std::string>{"S\tlo\tV", "V x"}));
    EXPECT_EQ(Texts(others), (std::vector<std::string>{"F", "#ORDERS#"}));
    // Both arrays still hold the previous split here, so a null text has to reset them and not
    // just return early.
    Z91_SplitModelText(nullptr, &variables, &others);
    EXPECT_EQ(variables.count, 0);
    EXPECT_EQ(others.count, 0);
}

// The comparison has a direction: each variable of a must be declared in b with the same kind, in
// whatever order, while further variables in b are accepted. The remaining lines must match one
// for one. "V a V 1" and "V a V 9" both reduce to "V a V" and agree; "S a V 1" does not. An empty
// or null a never differs, but an empty b differs from a filled a.
TEST_F(ModelTextTest, StructureDiffers) {
    const char* base = "V a V 1\nV b V 2\nF\nT\n|return a;\n}\n#ORDER#\na\nb";
    const struct {
        const char* why;
        const char* a;
        const char* b;
        int32_t differs;
    } cases[] = {
        {"same text", base, base, 0},
        {"default values differ", base, "V a V 9\nV b V \nF\nT\n|return a;\n}\n#ORDER#\na\nb", 0},
        {"variable lines reordered", base, "V b V 2\nV a V 1\nF\nT\n|return a;\n}", 0},
        {"b declares an extra variable", base, "V a V 1\nV b V 2\nS c V 3\nF\nT\n|return a;\n}", 0},
        {"b lacks a variable", base, "V a V 1\nF\nT\n|return a;\n}", 1},
        {"a variable's kind differs", base, "S a V 1\nV b V 2\nF\nT\n|return a;\n}", 1},
        {"a code line differs", base, "V a V 1\nV b V 2\nF\nT\n|return b;\n}", 1},
        {"b has an extra line", base, "V a V 1\nV b V 2\nF\nT\n|return a;\n}\n}", 1},
        {"a empty", "", base, 0},
        {"a null", nullptr, base, 0},
        {"b empty", base, "", 1},
        {"b null", base, nullptr, 1},
        {"settings renamed", tabulator10::DefaultModelText, tabulator6::DefaultModelText, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(Z91_ModelStructureDiffers(c.a, c.b), c.differs) << c.why;
}

TEST_F(ModelTextTest, ArrayComparisonsGoIndexByIndexAndOnlyAsFarAsTheFirstSide) {
    const char* one = "V a V 1\nF\n}";
    const char* oneOtherDefault = "V a V 5\nF\n}";
    const char* two = "V b V 1\nF\n}";
    // This is the first side, with two items. A second side of three texts is read only up to
    // index 1, whereas one with a single text differs because index 1 has no partner, even though
    // that item is empty.
    Z91_StringArray a;
    a.Grow(1);
    a.items[0]->Assign(one);
    // a.items[1] stays empty: an empty text never differs

    const struct {
        std::vector<const char*> other;
        int32_t differs;
    } cases[] = {
        {{oneOtherDefault, two}, 0}, {{oneOtherDefault, two, two}, 0}, {{two, two}, 1}, {{oneOtherDefault}, 1},
        {{nullptr, one}, 1},
    };
    for (const auto& c : cases) {
        const int32_t n = static_cast<int32_t>(c.other.size());
        EXPECT_EQ(Z91_ModelArrayDiffersFromTexts(&a, c.other.data(), n), c.differs) << n;
        Z91_StringArray b;
        // Growing by n - 1 gives n usable items, as Grow(1) gave two above.
        b.Grow(n - 1);
        for (int32_t i = 0; i < n; ++i) b.items[i]->Assign(c.other[i]);
        EXPECT_EQ(Z91_ModelArraysDiffer(&a, &b), c.differs) << n;
    }
    // A null first side has nothing to compare and so never differs; a null second side lacks what
    // a holds.
    EXPECT_EQ(Z91_ModelArraysDiffer(nullptr, &a), 0);
    EXPECT_EQ(Z91_ModelArraysDiffer(&a, nullptr), 1);
}

}  // namespace
