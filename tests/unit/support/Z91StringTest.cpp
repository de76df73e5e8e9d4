// Owned host texts: assignment, appending numbers, the shared empty text and replacement lists.
#include <cstring>
#include <string>

#include "host/Ledger.h"
#include "support/strings/Z91String.h"
#include "tests/unit/support/HostMemoryTest.h"

namespace {

using Z91StringTest = HostMemoryTest;

std::string Read(const Z91_String& s) {
    return s.Text();
}

// The text belongs to the host's heap and is separate from the source, so changing the source
// afterwards has no effect. Null and "" both release the old text and leave a null pointer, for
// which Text() still gives a readable empty text.
TEST_F(Z91StringTest, AssignCopiesIntoHostMemoryAndEmptyInputLeavesItNull) {
    Z91_String s;
    char source[] = "abc";
    s.Assign(source);
    ASSERT_NE(s.text, nullptr);
    EXPECT_NE(s.text, source);
    EXPECT_TRUE(host::MemoryLedger::Instance().Owns(s.text));
    source[0] = 'x';
    EXPECT_EQ(Read(s), "abc");
    for (const char* empty : {static_cast<const char*>(nullptr), ""}) {
        s.Assign(empty);
        EXPECT_EQ(s.text, nullptr);
        EXPECT_STREQ(s.Text(), "");
        EXPECT_EQ(s.IsBlank(), 1);
    }
}

// The source is the very memory that the assignment replaces. The new copy must be complete before
// the old text is released, or it would be read after its release.
TEST_F(Z91StringTest, AssigningItsOwnTextLeavesItUnchanged) {
    Z91_String s;
    s.Assign("same");
    s.Assign(s.text);
    EXPECT_EQ(Read(s), "same");
    s.AssignN(s.text, 2);
    EXPECT_EQ(Read(s), "sa");
}

// The limit counts characters without the terminator: 3 of "abcdef" gives "abc", and a limit
// beyond the end stops at the end. Zero and negative limits leave the null pointer, just as an
// empty source does.
TEST_F(Z91StringTest, AssignNCopiesAtMostTheLimit) {
    struct Case {
        const char* source;
        int32_t limit;
        const char* expected;
        bool null;
    };
    const Case cases[] = {
        {"abcdef", 3, "abc", false}, {"ab", 5, "ab", false}, {"ab", 0, "", true},
        {"ab", -4, "", true},        {nullptr, 3, "", true},
    };
    for (const Case& c : cases) {
        Z91_String s;
        s.AssignN(c.source, c.limit);
        EXPECT_STREQ(s.Text(), c.expected) << c.limit;
        EXPECT_EQ(s.text == nullptr, c.null) << c.limit;
    }
}

TEST_F(Z91StringTest, IsBlank) {
    const struct {
        const char* text;
        int32_t blank;
    } cases[] = {{" \t\r\n", 1}, {" a", 0}, {"", 1}, {"x", 0}, {"\n\n", 1}};
    for (const auto& c : cases) {
        Z91_String s;
        s.Assign(c.text);
        EXPECT_EQ(s.IsBlank(), c.blank) << '"' << c.text << '"';
    }
}

// Text() must not return null, so strings without a text hand out one common writable buffer. Its
// first character is set back to the terminator at each use, which is why the 'Z' written here
// does not show up in the next string.
TEST_F(Z91StringTest, NullTextsShareOneEmptyTextThatResetsOnEveryUse) {
    Z91_String a;
    Z91_String b;
    char* shared = a.Text();
    EXPECT_EQ(shared, b.Text());
    shared[0] = 'Z';  // what a careless receiver might do
    EXPECT_STREQ(b.Text(), "");
    EXPECT_EQ(Z91_String::SharedEmptyText(), shared);
}

// Copying differs from Assign here: an empty source gives an allocated empty text instead of a
// null pointer.
TEST_F(Z91StringTest, CopyIsIndependentAndAnEmptySourceGivesANonNullEmptyText) {
    Z91_String empty;
    Z91_String emptyCopy(empty);
    ASSERT_NE(emptyCopy.text, nullptr);
    EXPECT_STREQ(emptyCopy.text, "");

    Z91_String original;
    original.Assign("text");
    {
        // The copy ends with this scope, before the original is read again. If the two shared
        // their memory, that read would meet a released text.
        Z91_String copy(original);
        EXPECT_NE(copy.text, original.text);
        EXPECT_STREQ(copy.text, "text");
    }
    EXPECT_EQ(Read(original), "text");
}

// Appending joins digits and does not add numbers: "-42" and 7 give "-427", "0.5" and 2.0 give
// "0.52". INT32_MIN is the edge, since its magnitude has no positive int32_t.
TEST_F(Z91StringTest, NumbersAssignAndAppendInDecimal) {
    Z91_String s;
    s.AssignInt(-42);
    EXPECT_EQ(Read(s), "-42");
    s.AppendInt(7);
    EXPECT_EQ(Read(s), "-427");
    s.AssignDouble(0.5, 0);
    EXPECT_EQ(Read(s), "0.5");
    s.AppendDouble(2.0, 0);
    EXPECT_EQ(Read(s), "0.52");
    Z91_String fresh;
    fresh.AppendInt(INT32_MIN);
    EXPECT_EQ(Read(fresh), "-2147483648");
}

// The pointers change owners, so a is left with b's null and nothing is copied.
TEST_F(Z91StringTest, SwapExchangesTexts) {
    Z91_String a;
    Z91_String b;
    a.Assign("a");
    b.Swap(a);
    EXPECT_EQ(a.text, nullptr);
    EXPECT_EQ(Read(b), "a");
}

TEST_F(Z91StringTest, ReplaceListPutsAPathInPlaceOfItsMarker) {
    // "Ошибка загрузки шаблона модели блока:\n%NAME"
    const char source[] =
        "\xCE\xF8\xE8\xE1\xEA\xE0 \xE7\xE0\xE3\xF0\xF3\xE7\xEA\xE8 \xF8\xE0\xE1\xEB\xEE\xED\xE0 \xEC\xEE\xE4\xE5\xEB"
        "\xE8 \xE1\xEB\xEE\xEA\xE0:\n%NAME";
    // The list holds pairs of marker and replacement. A null where the next marker would stand
    // ends it.
    const char* const pairs[] = {"%NAME", "/models/m.mdl", nullptr};
    Z91_String s;
    s.Assign("old");
    s.ReplaceList(source, pairs);
    // sizeof counts the terminator, so 1 comes off for that and 5 for "%NAME". What remains is the
    // text up to the marker.
    const std::string expected = std::string(source, sizeof source - 1 - 5) + "/models/m.mdl";
    EXPECT_EQ(Read(s), expected);
    // The offset is the same 5 + 1 characters from the end, so it points at the marker in the
    // source.
    EXPECT_STREQ(source + sizeof source - 6, "%NAME") << "the source is never changed";

    const char* const none[] = {nullptr};
    // With no pairs the call is a plain copy, and still into memory of its own.
    s.ReplaceList(source, none);
    EXPECT_EQ(Read(s), source);
    EXPECT_NE(s.text, source);
}

// Each pair works on the result of the one before: "a-b" becomes "b-b" with the first and "c-c"
// with the second. Replacing both at once would give "b-c". The source may be the string's own
// text, so it must be copied before that text is released.
TEST_F(Z91StringTest, ReplaceAppliesPairsInOrderAndMayStartFromItsOwnText) {
    Z91_String s;
    s.Assign("a-b");
    s.Replace(s.text, "a", "b", "b", "c", nullptr);
    EXPECT_EQ(Read(s), "c-c");
    s.Replace("keep", nullptr);
    EXPECT_EQ(Read(s), "keep");
}

// A failed assignment does not keep the old text: the string ends up null, which reads as empty.
TEST_F(Z91StringTest, AFailedAllocationLeavesTheStringEmpty) {
    Z91_String s;
    s.Assign("old");
    FailNextAllocation();
    s.Assign("new");
    EXPECT_EQ(s.text, nullptr);

    s.Assign("a-b");
    FailNextAllocation();
    // Two pairs are given so that one is still to come when the first allocation fails; it must
    // not work on a null text.
    s.Replace("x", "x", "y", "y", "z", nullptr);
    EXPECT_EQ(s.text, nullptr) << "a host text that never came leaves nothing behind";
}

}  // namespace
