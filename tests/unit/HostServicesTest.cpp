// Host memory, host texts, registrations and message boxes, called the way plug-ins call them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "abi/HostServices.h"
#include "host/CallLog.h"
#include "host/Cp1251.h"
#include "host/Host.h"
#include "host/Ledger.h"

// Bound by plug-ins, implemented by no one: the host answers with a stub.
extern "C" int32_t kivServiceVersion();

namespace {

using host::MemoryLedger;

// Takes a host text over and releases it.
std::string Take(char* text) {
    if (text == nullptr) return "<null>";
    std::string s = text;
    kivFree(text);
    return s;
}

class LedgerTest : public ::testing::Test {
protected:
    void SetUp() override { live_ = MemoryLedger::Instance().LiveCount(); }
    void TearDown() override {
        MemoryLedger::Instance().FailAllocation(0);
        EXPECT_EQ(MemoryLedger::Instance().LiveCount(), live_) << "host memory leaked";
    }
    std::size_t live_ = 0;
};

TEST_F(LedgerTest, CountsLiveBlocksAndIgnoresFreeOfNull) {
    void* a = kivAllocate(16);
    void* b = kivAllocate(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(MemoryLedger::Instance().LiveCount(), live_ + 2);
    kivFree(nullptr);
    kivFree(a);
    kivFree(b);
    EXPECT_EQ(kivAllocate(-1), nullptr);
}

TEST_F(LedgerTest, FailsTheNthAllocation) {
    MemoryLedger::Instance().FailAllocation(2);
    void* first = kivAllocate(8);
    void* second = kivAllocate(8);
    void* third = kivAllocate(8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    kivFree(first);
    kivFree(third);
}

TEST(LedgerDeathTest, DoubleAndForeignFreesAreFatal) {
    EXPECT_DEATH(
        {
            void* block = kivAllocate(4);
            kivFree(block);
            kivFree(block);
        },
        "did not allocate or already freed");
    int local = 0;
    EXPECT_DEATH(kivFree(&local), "did not allocate");
}

TEST_F(LedgerTest, TextServicesMakeFreshCallerOwnedTexts) {
    const char* const search[] = {"ab"};
    const char* const replacement[] = {"xab"};
    struct Case {
        const char* what;
        char* result;
        const char* expected;
    };
    const Case cases[] = {
        {"cat", kivDynStrCat("abc", "def", 1), "abcdef"},
        {"cat with null b", kivDynStrCat("abc", nullptr, 1), "abc"},
        {"cat of nothing", kivDynStrCat("", nullptr, 0), ""},
        {"copy", kivDynStrCopy("text"), "text"},
        {"copy of null", kivDynStrCopy(nullptr), "<null>"},
        {"itoa", kivItoA(-2147483647 - 1, 10, 0), "-2147483648"},
        {"itoa hex", kivItoA(255, 16, 0), "ff"},
        {"dtoa shortest", kivDtoA(0.1, 0, 0), "0.1"},
        {"dtoa digits", kivDtoA(2.0 / 3.0, 3, 0), "0.667"},
        {"replace does not rescan", kivStringReplace("abab", search, replacement, 1, 0), "xabxab"},
        {"replace with no match", kivStringReplace("zzz", search, replacement, 1, 0), "zzz"},
    };
    for (const Case& c : cases) EXPECT_EQ(Take(c.result), c.expected) << c.what;
}

TEST_F(LedgerTest, AddToDynStrAppendsThroughTheCallersPointer) {
    char* text = nullptr;
    EXPECT_EQ(kivAddToDynStr(&text, "Block=", 1), 1);
    EXPECT_EQ(kivAddToDynStr(&text, "b1", 1), 1);
    EXPECT_EQ(kivAddToDynStr(&text, nullptr, 1), 1);
    EXPECT_EQ(Take(text), "Block=b1");

    char* kept = kivDynStrCopy("keep");
    MemoryLedger::Instance().FailAllocation(1);
    EXPECT_EQ(kivAddToDynStr(&kept, "more", 1), 0);
    EXPECT_EQ(Take(kept), "keep");
}

TEST_F(LedgerTest, ReplaceAlwaysGivesAFreshText) {
    const char* const search[] = {"q"};
    const char* const replacement[] = {"r"};
    char* source = kivDynStrCopy("abc");
    char* result = kivStringReplace(source, search, replacement, 1, 0);
    EXPECT_NE(result, source);
    kivFree(source);
    EXPECT_EQ(Take(result), "abc");
}

TEST(RegistrationTest, IdsAreStableNonZeroAndPerName) {
    const int32_t a = kivRegisterFunction("test.A");
    const int32_t b = kivRegisterFunction("test.B");
    EXPECT_NE(a, 0);
    EXPECT_NE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(kivRegisterFunction("test.A"), a);

    const int32_t set = kivRegisterUserNameSet("test.Names");
    EXPECT_NE(set, 0);
    EXPECT_EQ(kivRegisterUserNameSet("test.Names"), set);
    const int32_t x = kivRegisterUserName(set, "x");
    EXPECT_NE(x, 0);
    EXPECT_EQ(kivRegisterUserName(set, "x"), x);
    EXPECT_NE(kivRegisterUserName(set, "y"), x);

    int32_t* cell = kivRegisterGlobalIntVar("test.Counter");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(*cell, 0);
    *cell = 41;
    EXPECT_EQ(kivRegisterGlobalIntVar("test.Counter"), cell);
    EXPECT_EQ(*kivRegisterGlobalIntVar("test.Counter"), 41);
}

TEST(RegistrationTest, HugeDoubleIsOneFiniteValue) {
    double first = 0.0;
    double second = 1.0;
    EXPECT_EQ(kivGetHugeDouble(&first), 1);
    kivGetHugeDouble(&second);
    EXPECT_TRUE(std::isfinite(first));
    EXPECT_NE(first, 0.0);
    EXPECT_EQ(first, second);
}

TEST(MessageBoxTest, AnswersFromTheScriptThenOkAndRecordsEverything) {
    host::Host& host = host::Host::Instance();
    host.ClearRecords();
    host.ScriptMessageBoxAnswers({7, 2});
    EXPECT_EQ(kivMessageBox("first", "caption", 16), 7);
    EXPECT_EQ(kivBlockMessageBox(3, "second", nullptr, 48), 2);
    EXPECT_EQ(kivMessageBox("third", nullptr, 0), 1);
    ASSERT_EQ(host.MessageBoxes().size(), 3u);
    EXPECT_EQ(host.MessageBoxes()[1].block, 3);
    EXPECT_EQ(host.MessageBoxes()[1].text, "second");
    EXPECT_EQ(host.MessageBoxes()[1].caption, "");
    EXPECT_EQ(host.MessageBoxes()[1].flags, 48);
}

TEST(BlockFlagsTest, SetChangesOnlyTheMaskedBits) {
    host::HostBlock& block = host::Host::Instance().CreateBareBlock(host::DescriptionFromSignature("{S}"), "flags");
    block.record.flags = 0x0000F00Fu;
    EXPECT_EQ(kivSetBlockFlags(block.handle, 0x00000FF0u, 0x00000880u), 1);
    EXPECT_EQ(kivGetBlockFlags(block.handle), 0x0000F88Fu);
    EXPECT_EQ(kivSetBlockFlags(block.handle + 1000, 1, 1), 0);
    EXPECT_EQ(kivGetBlockFlags(block.handle + 1000), 0u);
    host::Host::Instance().DestroyBlock(block.handle);
}

TEST(CallLogTest, RecordsServiceCallsAndStubs) {
    host::CallLog& log = host::CallLog::Instance();
    log.Clear();
    kivRegisterFunction("test.Logged");
    ASSERT_EQ(log.Calls().size(), 1u);
    EXPECT_EQ(log.Calls()[0].name, "kivRegisterFunction");
    EXPECT_EQ(log.Calls()[0].args, std::vector<std::string>{"test.Logged"});
    // A service the host does not implement answers 0 and is remembered as a stub call.
    EXPECT_EQ(kivServiceVersion(), 0);
    EXPECT_EQ(log.StubsCalled(), std::vector<std::string>{"kivServiceVersion"});
}

TEST(Cp1251Test, ConvertsCyrillicAndKeepsAscii) {
    EXPECT_EQ(host::Cp1251ToUtf8("abc \xCF\xF0\xE8\xE2\xE5\xF2 \xA8\xB8"), "abc Привет Ёё");
    EXPECT_EQ(host::Cp1251ToUtf8("\x98"), "\xEF\xBF\xBD");
}

}  // namespace
