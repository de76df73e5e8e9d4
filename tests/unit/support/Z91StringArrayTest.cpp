// The list of texts: growth, comparisons in their three flavours, and splitting into lines.
#include <string>
#include <vector>

#include "support/strings/Z91StringArray.h"
#include "tests/unit/support/ArrayTexts.h"
#include "tests/unit/support/HostMemoryTest.h"

namespace {

using Z91StringArrayTest = HostMemoryTest;

// Grow takes the highest index wanted, not a count, hence the minus one. An empty list asks for
// -1, which adds nothing after Clear. A null text leaves its element empty.
void Fill(Z91_StringArray& a, const std::vector<const char*>& texts) {
    a.Clear();
    a.Grow(static_cast<int32_t>(texts.size()) - 1);
    for (std::size_t i = 0; i < texts.size(); ++i) a.items[i]->Assign(texts[i]);
}

// Grow(2) on an empty list gives three elements, indexes 0 to 2. With five present, both 2 and -1
// are already covered and change nothing, while 6 adds two empty ones at the end.
TEST_F(Z91StringArrayTest, GrowAddsEmptyElementsAndNeverShrinks) {
    Z91_StringArray a;
    a.Grow(2);
    EXPECT_EQ(Texts(a), (std::vector<std::string>{"", "", ""}));
    Fill(a, {"a", "b", "c", "d", "e"});
    // Remembers the element's address, because equal texts alone would not tell a moved element
    // from a copied one.
    Z91_String* kept = a.items[1];
    a.Grow(2);
    a.Grow(-1);
    EXPECT_EQ(a.count, 5);
    a.Grow(6);
    EXPECT_EQ(Texts(a), (std::vector<std::string>{"a", "b", "c", "d", "e", "", ""}));
    EXPECT_EQ(a.items[1], kept) << "old elements move, they are not copied";
}

TEST_F(Z91StringArrayTest, GrowBeyondWhatAPointerArrayCanHoldChangesNothing) {
    // Only a 32-bit build can be asked for more slots than its address space can count.
    if constexpr (sizeof(Z91_String*) > 4) GTEST_SKIP() << "64-bit pointers";
    Z91_StringArray a;
    Fill(a, {"a", "b"});
    // Index 2^30 needs 2^30 + 1 slots; at 4 bytes each that is 2^32 + 4, which wraps round to 4 in
    // 32 bits. INT32_MAX - 1 is the largest index whose count still fits an int32_t.
    for (int32_t n : {int32_t{1} << 30, INT32_MAX - 1}) {
        a.Grow(n);
        EXPECT_EQ(Texts(a), (std::vector<std::string>{"a", "b"})) << n;
    }
}

// A line feed separates lines, so a text ending in one has an empty last line: "\n" gives two. A
// carriage return is dropped only at the end of a line, so "a\rb" keeps its own. Empty and null
// texts give no line at all, not one empty line.
TEST_F(Z91StringArrayTest, SplitLines) {
    const struct {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\n\nb\n", {"a", "", "b", ""}},
        {"one", {"one"}},
        {"x\r\ny\r\n", {"x", "y", ""}},
        {"\n", {"", ""}},
        {"a\r", {"a"}},
        {"a\rb\nc", {"a\rb", "c"}},
        {"", {}},
        {nullptr, {}},
    };
    for (const auto& c : cases) {
        Z91_StringArray a;
        // An old element shows whether splitting replaces the list or adds to it; the last two
        // rows must end up empty.
        Fill(a, {"stale"});
        a.SplitLines(c.text);
        EXPECT_EQ(Texts(a), c.lines) << (c.text != nullptr ? c.text : "(null)");
    }
}

TEST_F(Z91StringArrayTest, EqualsComparesCountsAndTextsWithNullAsEmpty) {
    Z91_StringArray a;
    Z91_StringArray b;
    Fill(a, {"x", nullptr, "z"});
    Fill(b, {"x", "", "z"});
    EXPECT_EQ(a.Equals(&b), 1);
    EXPECT_EQ(a.Equals(nullptr), 0);
    // Only the case of the letter differs, so the comparison must be case-sensitive.
    b.items[2]->Assign("Z");
    EXPECT_EQ(a.Equals(&b), 0);
    b.Grow(3);
    EXPECT_EQ(a.Equals(&b), 0);
}

// Null and empty count as equal on both sides. Thus IndexOf finds the null-assigned element at 1
// for either, and the same texts with a count of 2 fail against three elements.
TEST_F(Z91StringArrayTest, EqualsTextsAndIndexOf) {
    Z91_StringArray a;
    Fill(a, {"x", nullptr, "z"});
    const char* same[] = {"x", "", "z"};
    const char* nullForEmpty[] = {"x", nullptr, "z"};
    const char* differs[] = {"x", "y", "z"};
    EXPECT_EQ(a.EqualsTexts(same, 3), 1);
    EXPECT_EQ(a.EqualsTexts(nullForEmpty, 3), 1);
    EXPECT_EQ(a.EqualsTexts(differs, 3), 0);
    EXPECT_EQ(a.EqualsTexts(same, 2), 0);
    EXPECT_EQ(a.IndexOf("z"), 2);
    EXPECT_EQ(a.IndexOf(nullptr), 1);
    EXPECT_EQ(a.IndexOf(""), 1);
    EXPECT_EQ(a.IndexOf("q"), -1);
}

// The comparison runs over the list's own elements. An empty own text matches whatever is given, a
// non-empty one past the end of the given texts counts as a difference, and surplus given texts
// are not looked at: {"x"} against {"x", "extra"} gives 0.
TEST_F(Z91StringArrayTest, DiffersFromSkipsEmptyOwnTextsButNotEmptyGivenOnes) {
    const struct {
        std::vector<const char*> own;
        std::vector<const char*> given;
        int32_t differs;
    } cases[] = {
        {{"", "x"}, {"q", "x"}, 0}, {{"x"}, {}, 1},   {{}, {"x"}, 0},    {{"x", "y"}, {"x"}, 1},
        {{"x"}, {"x", "extra"}, 0}, {{"x"}, {""}, 1}, {{"x"}, {"X"}, 1}, {{nullptr, "y"}, {nullptr, "y"}, 0},
    };
    for (const auto& c : cases) {
        Z91_StringArray a;
        Fill(a, c.own);
        EXPECT_EQ(a.DiffersFrom(c.given.data(), static_cast<int32_t>(c.given.size())), c.differs)
            << c.own.size() << " own, " << c.given.size() << " given";
    }
}

TEST_F(Z91StringArrayTest, NullSlotsReadAsEmptyTexts) {
    Z91_StringArray a;
    Fill(a, {"a", "b"});
    // Deleted by hand because the slot owns its element; the null that follows keeps the list from
    // deleting it a second time.
    delete a.items[0];
    a.items[0] = nullptr;  // as when the plug-in heap gave no element
    EXPECT_STREQ(a.TextAt(0), "");
    EXPECT_EQ(a.IndexOf(""), 0);
    const char* given[] = {nullptr, "b"};
    EXPECT_EQ(a.EqualsTexts(given, 2), 1);
    // Growing has to carry the null slot over as well, without reading through it.
    a.Grow(3);
    EXPECT_EQ(a.count, 4);
}

}  // namespace
