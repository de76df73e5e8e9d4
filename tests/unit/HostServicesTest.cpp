// Host memory, host texts, registrations and message boxes, called the way plug-ins call them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "abi/HostMeanings.h"
#include "abi/HostServices.h"
#include "host/CallLog.h"
#include "host/Host.h"
#include "host/Ledger.h"
#include "host/PathRoots.h"
#include "host/ServicesCalc.h"
#include "host/ServicesForms.h"
#include "host/ServicesModels.h"
#include "host/ServicesSystem.h"
#include "host/ServicesTemporaryFiles.h"
#include "tests/HostFixture.h"

// Bound by plug-ins, implemented by no one: the host answers with a stub.
extern "C" int32_t kivServiceVersion();

namespace {

using host::MemoryLedger;

// Takes a host text over and releases it.
std::string Take(char* text) {
    // A null answer is spelled out so that a table can expect null through the same string
    // comparison as any other result. The copy has to be made before kivFree, as the pointer is
    // dead afterwards.
    if (text == nullptr) return "<null>";
    std::string s = text;
    kivFree(text);
    return s;
}

class LedgerTest : public HostFixture {};

TEST_F(LedgerTest, CountsLiveBlocksAndIgnoresFreeOfNull) {
    // Baselines are taken because the ledger is one instance for the whole process. Only
    // differences are checked: two blocks more, but just 16 bytes more, since the zero-size block
    // adds to the count and not to the bytes.
    const std::size_t live = MemoryLedger::Instance().LiveCount();
    const std::size_t bytes = MemoryLedger::Instance().LiveBytes();
    void* a = kivAllocate(16);
    // A request for zero bytes still yields a real block, which its owner must free like any
    // other.
    void* b = kivAllocate(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(MemoryLedger::Instance().LiveCount(), live + 2);
    EXPECT_EQ(MemoryLedger::Instance().LiveBytes(), bytes + 16);
    EXPECT_EQ(MemoryLedger::Instance().SizeOf(a), 16u);
    kivFree(nullptr);
    kivFree(a);
    kivFree(b);
    // A negative size is answered with null, so there is nothing to free here.
    EXPECT_EQ(kivAllocate(-1), nullptr);
}

TEST_F(LedgerTest, FailsTheNthAllocation) {
    // The number counts requests from here on: 2 lets the first through, fails the second and is
    // then spent, so the third succeeds.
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

// NoteFault has no context argument, so the message is kept at namespace scope, where the test can
// read and clear it.
std::string lastFault;
void NoteFault(const std::string& what) {
    lastFault = what;
}

// Matrix blocks are the host's: a plug-in may not free one, nor the host free plug-in memory as a
// matrix; either would corrupt the other side's books.
TEST_F(LedgerTest, PoolsDoNotMix) {
    MemoryLedger& ledger = MemoryLedger::Instance();
    // With a handler in place a fault arrives as text and the offending call returns, so several
    // faults can be tried in one process. LedgerDeathTest sets no handler and expects the process
    // to end.
    ledger.SetFaultHandler(&NoteFault);
    void* text = kivAllocate(8);
    void* matrix = ledger.Allocate(8, host::Pool::Matrix);
    // Each act receives both blocks and uses the one that is wrong for its call. The lambdas
    // capture nothing, which is what lets them convert to a plain function pointer.
    struct Case {
        const char* what;
        void (*act)(void* text, void* matrix);
    };
    const Case cases[] = {
        {"kivFree of a matrix block", [](void*, void* m) { kivFree(m); }},
        {"matrix free of plug-in memory", [](void* t, void*) { MemoryLedger::Instance().Free(t, host::Pool::Matrix); }},
        {"matrix resize of plug-in memory",
         [](void* t, void*) { EXPECT_EQ(MemoryLedger::Instance().Reallocate(t, 64, host::Pool::Matrix), nullptr); }},
    };
    for (const Case& c : cases) {
        // Without this, the fault of the case before would satisfy the check below even if the
        // present case reported none.
        lastFault.clear();
        c.act(text, matrix);
        EXPECT_NE(lastFault, "") << c.what;
        // A refused call must leave both blocks with the ledger: the next case uses them again,
        // and the frees at the end need them alive.
        EXPECT_TRUE(ledger.Owns(text) && ledger.Owns(matrix)) << c.what;
    }
    kivFree(text);
    ledger.Free(matrix, host::Pool::Matrix);
}

// An injected failure takes only requests for more memory, and a failed one keeps the block.
TEST_F(LedgerTest, ReallocateKeepsTheBlockWhenItFails) {
    MemoryLedger& ledger = MemoryLedger::Instance();
    // The peak is measured from here, so that the figure checked at the end belongs to this test's
    // blocks.
    ledger.ResetPeak(host::Pool::Matrix);
    auto* block = static_cast<char*>(ledger.Allocate(4, host::Pool::Matrix));
    // Four bytes are the three letters and the terminator, which fill the block exactly.
    std::memcpy(block, "abc", 4);
    ledger.FailAllocation(1, host::Pool::Matrix);
    // Going from 4 to 4096 bytes is a grow, so it meets the failure. The null is not assigned to
    // block, which still owns its 4 bytes and is used again.
    EXPECT_EQ(ledger.Reallocate(block, 4096, host::Pool::Matrix), nullptr);
    EXPECT_EQ(ledger.SizeOf(block), 4u);
    // Armed a second time, the failure has to outlast two calls that ask for no more memory, 4 to
    // 4 and 4 to 3 bytes, and then hit the grow to 1 << 20.
    ledger.FailAllocation(1, host::Pool::Matrix);
    block = static_cast<char*>(ledger.Reallocate(block, 4, host::Pool::Matrix));
    ASSERT_NE(block, nullptr) << "the same size is no grow";
    auto* smaller = static_cast<char*>(ledger.Reallocate(block, 3, host::Pool::Matrix));
    ASSERT_NE(smaller, nullptr);
    auto* larger = static_cast<char*>(ledger.Reallocate(smaller, 1 << 20, host::Pool::Matrix));
    ASSERT_EQ(larger, nullptr) << "the injected failure still waits for the next grow";
    // One failed grow spends the failure, so the same request now succeeds. It starts from
    // smaller, which the failed call left valid.
    larger = static_cast<char*>(ledger.Reallocate(smaller, 1 << 20, host::Pool::Matrix));
    ASSERT_NE(larger, nullptr);
    // The shrink to 3 bytes cut off the terminator, so the text is compared by an explicit length
    // instead of being read as a C string.
    EXPECT_EQ(std::string(larger, 2), "ab");
    // The block is counted at its present size alone; its earlier sizes of 4 and 3 bytes must be
    // gone from the books.
    EXPECT_EQ(ledger.LiveBytes(host::Pool::Matrix), std::size_t{1} << 20);
    // Large blocks grow and shrink again with their contents.
    larger[(1 << 20) - 1] = 'z';
    // One grow to 3 MiB, then shrinks to 2 MiB and to 100 bytes. The 'z' is the last byte of the
    // first MiB, so it survives the first two sizes and lies outside the third, where it must not
    // be read.
    for (const std::size_t size : {std::size_t{3} << 20, std::size_t{2} << 20, std::size_t{100}}) {
        char* moved = static_cast<char*>(ledger.Reallocate(larger, size, host::Pool::Matrix));
        ASSERT_NE(moved, nullptr) << size;
        larger = moved;
        EXPECT_EQ(std::string(larger, 2), "ab") << size;
        if (size > (1 << 20)) {
            EXPECT_EQ(larger[(1 << 20) - 1], 'z') << size;
        }
    }
    // The peak is exactly the largest size the block had, 3 MiB. Old and new size are not added
    // together while a block is being resized.
    EXPECT_EQ(ledger.PeakBytes(host::Pool::Matrix), std::size_t{3} << 20);
    ledger.Free(larger, host::Pool::Matrix);
}

// EXPECT_DEATH runs its statement in a child process and matches the pattern against what that
// process writes to standard error. The ledger of the test process itself therefore goes on
// undamaged.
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
    // The replacement contains the text searched for. A replace that scanned its own output would
    // find "ab" again inside "xab"; one pass turns "abab" into "xabxab".
    const char* const search[] = {"ab"};
    const char* const replacement[] = {"xab"};
    struct Case {
        const char* what;
        // Owned by the case until Take releases it. The results are all made while the table is
        // built, before the first is compared, so texts sharing one buffer would show up as wrong
        // values.
        char* result;
        const char* expected;
    };
    // For kivDtoA, 0 digits asks for the shortest text that reads back as the same double, hence
    // "1e+05", which is shorter than "100000"; 99 gives the shortest form too. Other counts are
    // significant digits: 3 turns 2/3 into "0.667", and 17 shows 0.1 as "0.10000000000000001". The
    // smallest int is written as a subtraction because 2147483648 does not fit an int before the
    // minus is applied.
    const Case cases[] = {
        {"cat", kivDynStrCat("abc", "def", 1), "abcdef"},
        {"cat with null b", kivDynStrCat("abc", nullptr, 1), "abc"},
        {"cat of nothing", kivDynStrCat("", nullptr, 0), ""},
        {"copy", kivDynStrCopy("text"), "text"},
        {"copy of null", kivDynStrCopy(nullptr), "<null>"},
        {"itoa", kivItoA(-2147483647 - 1, 10, 0), "-2147483648"},
        {"itoa hex", kivItoA(255, 16, 0), "ff"},
        {"dtoa shortest", kivDtoA(0.1, 0, 0), "0.1"},
        {"dtoa shortest of a third", kivDtoA(1.0 / 3.0, 0, 0), "0.3333333333333333"},
        {"dtoa shortest in exponent form", kivDtoA(100000.0, 0, 0), "1e+05"},
        {"dtoa shortest small", kivDtoA(0.0001, 0, 0), "0.0001"},
        {"dtoa shortest denormal", kivDtoA(5e-324, 99, 0), "5e-324"},
        {"dtoa negative zero", kivDtoA(-0.0, 0, 0), "-0"},
        {"dtoa infinity", kivDtoA(-std::numeric_limits<double>::infinity(), 0, 0), "-inf"},
        {"dtoa digits", kivDtoA(2.0 / 3.0, 3, 0), "0.667"},
        {"dtoa all digits", kivDtoA(0.1, 17, 0), "0.10000000000000001"},
        {"replace does not rescan", kivStringReplace("abab", search, replacement, 1, 0), "xabxab"},
        {"replace with no match", kivStringReplace("zzz", search, replacement, 1, 0), "zzz"},
    };
    for (const Case& c : cases) EXPECT_EQ(Take(c.result), c.expected) << c.what;
}

TEST_F(LedgerTest, AddToDynStrAppendsThroughTheCallersPointer) {
    // The first append starts from null and creates the text. The pointer is passed by address
    // because the text may move as it grows, and appending null succeeds without changing it.
    char* text = nullptr;
    EXPECT_EQ(kivAddToDynStr(&text, "Block=", 1), 1);
    EXPECT_EQ(kivAddToDynStr(&text, "b1", 1), 1);
    EXPECT_EQ(kivAddToDynStr(&text, nullptr, 1), 1);
    EXPECT_EQ(Take(text), "Block=b1");

    char* kept = kivDynStrCopy("keep");
    // Armed only after kept exists, so that the append is what fails. It answers 0 and leaves the
    // caller with the old text, still to be freed.
    MemoryLedger::Instance().FailAllocation(1);
    EXPECT_EQ(kivAddToDynStr(&kept, "more", 1), 0);
    EXPECT_EQ(Take(kept), "keep");
}

TEST_F(LedgerTest, ReplaceAlwaysGivesAFreshText) {
    const char* const search[] = {"q"};
    const char* const replacement[] = {"r"};
    char* source = kivDynStrCopy("abc");
    char* result = kivStringReplace(source, search, replacement, 1, 0);
    // Even with no match the result must be a separate block, since the caller frees both; handing
    // back the source would mean a double free. Releasing source before reading result also shows
    // that they share no memory.
    EXPECT_NE(result, source);
    kivFree(source);
    EXPECT_EQ(Take(result), "abc");
}

class RegistrationTest : public HostFixture {};

TEST_F(RegistrationTest, IdsAreStableNonZeroAndPerName) {
    const int32_t a = kivRegisterFunction("test.A");
    const int32_t b = kivRegisterFunction("test.B");
    EXPECT_NE(a, 0);
    EXPECT_NE(b, 0);
    EXPECT_NE(a, b);
    // Registering a name again is a lookup: it gives the id handed out the first time.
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
    // The name leads to the same cell, not to a copy, so a value stored through one pointer is
    // seen by whoever registers the name later.
    EXPECT_EQ(kivRegisterGlobalIntVar("test.Counter"), cell);
    EXPECT_EQ(*kivRegisterGlobalIntVar("test.Counter"), 41);

    // The host may withhold a shared integer: the plug-in then gets none.
    host::Host::Instance().WithholdGlobalInt("test.Counter", true);
    EXPECT_EQ(kivRegisterGlobalIntVar("test.Counter"), nullptr);
    EXPECT_NE(kivRegisterGlobalIntVar("test.Other"), nullptr);
    // Withholding hides the cell without discarding it: once lifted, the same address comes back,
    // and pointers handed out earlier still match.
    host::Host::Instance().WithholdGlobalInt("test.Counter", false);
    EXPECT_EQ(kivRegisterGlobalIntVar("test.Counter"), cell);
}

TEST_F(RegistrationTest, HugeDoubleIsOneFiniteValue) {
    // The two start out different, so a call that wrote nothing could not make them equal in the
    // last check.
    double first = 0.0;
    double second = 1.0;
    EXPECT_EQ(kivGetHugeDouble(&first), 1);
    kivGetHugeDouble(&second);
    EXPECT_TRUE(std::isfinite(first));
    EXPECT_NE(first, 0.0);
    EXPECT_EQ(first, second);
}

class HostServicesTest : public HostFixture {};

TEST_F(HostServicesTest, MessageBoxesAnswerFromTheScriptThenOkAndRecordEverything) {
    host::Host& host = host::Host::Instance();
    // Both message box services draw on this one queue in call order: 7 goes to the first box, 2
    // to the block's box, and the third finds the queue empty and gets OK.
    host.ScriptMessageBoxAnswers({7, 2});
    EXPECT_EQ(kivMessageBox("first", "caption", MESSAGE_BOX_ERROR), 7);
    EXPECT_EQ(kivBlockMessageBox(3, "second", nullptr, MESSAGE_BOX_WARNING), 2);
    EXPECT_EQ(kivMessageBox("third", nullptr, 0), MESSAGE_BOX_ANSWER_OK);
    ASSERT_EQ(host.MessageBoxes().size(), 3u);
    EXPECT_EQ(host.MessageBoxes()[1].block, 3);
    EXPECT_EQ(host.MessageBoxes()[1].text, "second");
    // A null caption is recorded as an empty text.
    EXPECT_EQ(host.MessageBoxes()[1].caption, "");
    EXPECT_EQ(host.MessageBoxes()[1].flags, MESSAGE_BOX_WARNING);
}

TEST_F(HostServicesTest, SetBlockFlagsChangesOnlyTheMaskedBits) {
    host::HostBlock& block = host::Host::Instance().CreateBareBlock(host::DescriptionFromSignature("{S}"), "flags");
    // Bits outside the mask 0x0FF0 keep their value, 0xF00F, and bits inside it are taken from
    // 0x0880, which together gives 0xF88F.
    block.record.flags = 0x0000F00Fu;
    EXPECT_EQ(kivSetBlockFlags(block.handle, 0x00000FF0u, 0x00000880u), 1);
    EXPECT_EQ(kivGetBlockFlags(block.handle), 0x0000F88Fu);
    // An unknown handle is refused with 0. The getter answers 0 as well, so a 0 from it does not
    // tell a block without flags from no block at all.
    EXPECT_EQ(kivSetBlockFlags(block.handle + 1000, 1, 1), 0);
    EXPECT_EQ(kivGetBlockFlags(block.handle + 1000), 0u);
}

TEST_F(HostServicesTest, CallLogRecordsServiceCallsAndStubs) {
    host::CallLog& log = host::CallLog::Instance();
    kivRegisterFunction("test.Logged");
    // The exact count relies on the log being empty when the test starts.
    ASSERT_EQ(log.Calls().size(), 1u);
    EXPECT_EQ(log.Calls()[0].name, "kivRegisterFunction");
    EXPECT_EQ(log.Calls()[0].args, std::vector<std::string>{"test.Logged"});
    // A service the host does not implement answers 0 and is remembered as a stub call.
    EXPECT_EQ(kivServiceVersion(), 0);
    EXPECT_EQ(log.StubsCalled(), std::vector<std::string>{"kivServiceVersion"});
}

// Every piece of host state that a test or a run can leave behind, each dirtied and then seen
// back as a fresh process has it after one Reset: a piece that Reset forgot would leak from one
// test, or one run, into the next.
// The host reads a name one way wherever it meets one: '\\' separates folders and a leading macro
// stands for its folder. The checks of the names a diagram gives read them through HostFileName,
// so the file services must read them exactly so, or a check would pass one file and the host
// open another.
TEST_F(HostServicesTest, TheFileServicesReadEveryNameAsHostFileNameDoes) {
    // The first root is what $DLL$ stands for and the third is $KIVINCLUDE$. The empty ones count
    // as not configured, and a name led by such a macro has no reading. The table depends on these
    // roots, hence the assertion.
    ASSERT_TRUE(host::SetPathRoots({"/r/dll", "", "/r/inc", ""}));
    struct Case {
        const char* name;
        std::optional<std::string> read;
    };
    // Reading a name only swaps separators and expands a leading macro: "sub\\..\\x.mdl" keeps its
    // "..", and a leading backslash makes the name absolute. A macro must match in case and be
    // followed by a separator or the end, so "$DLL$x" cannot be read.
    const Case cases[] = {
        {"a\\b.mdl", "a/b.mdl"},
        {"..\\victim.mdl", "../victim.mdl"},
        {"/p\\q/calc.mdl", "/p/q/calc.mdl"},  // a folder whose name holds a backslash
        {"/p/q/calc.mdl", "/p/q/calc.mdl"},
        {"\\victim.mdl", "/victim.mdl"},
        {"sub\\..\\x.mdl", "sub/../x.mdl"},
        {"$DLL$\\x.mdl", "/r/dll/x.mdl"},
        {"$DLL$", "/r/dll"},
        {"$KIVINCLUDE$/a\\b.mdl", "/r/inc/a/b.mdl"},
        {"$dll$\\x.mdl", "$dll$/x.mdl"},  // no macro: a name in a folder of that name
        {"$\\x", "$/x"},
        {"x$DLL$\\y", "x$DLL$/y"},   // a macro only leads a name
        {"$KIV$\\x", std::nullopt},  // not configured
        {"$KIVX$\\x", std::nullopt},
        {"$DLL$x", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host::HostFileName(c.name), c.read);
        // The full path follows from the reading: none gives null, which Take spells "<null>"; an
        // absolute one stays as it is; a relative one goes under the base, so "a/b.mdl" becomes
        // "/base/a/b.mdl". Calling front() needs a reading that is not empty, which holds for
        // every row.
        const std::string full = !c.read ? "<null>" : c.read->front() == '/' ? *c.read : "/base/" + *c.read;
        EXPECT_EQ(Take(kivGetFullFilePath(c.name, "/base", 0)), full);
    }
}

class HostResetTest : public HostFixture {};

TEST_F(HostResetTest, PutsEveryPieceOfStateBackAsAFreshProcessHasIt) {
    host::Host& h = host::Host::Instance();
    // Read before anything is changed, so the "moving areas" piece can set the opposite and
    // compare with it afterwards, whichever value is the default.
    const bool defaultMoving = h.MovingAreas();
    // Static, so that lambdas without captures can use it.
    static bool sinkCalled = false;
    struct Piece {
        const char* what;
        std::function<void()> dirty;
        // Tells whether the piece is back in its initial state. Some of these have to act to find
        // out, by showing a box, allocating or creating a form, and so leave traces of their own.
        std::function<bool()> fresh;
    };
    const std::vector<Piece> pieces = {
        {"blocks", [&] { h.CreateBareBlock(host::DescriptionFromSignature("{D}"), "left"); },
         [&] { return h.FindBlock("left") == nullptr; }},
        {"message boxes and hints",
         [] {
             kivMessageBox("box", nullptr, MESSAGE_BOX_ERROR);
             kivSetHintText("hint");
         },
         [&] { return h.MessageBoxes().empty() && h.Hints().empty(); }},
        {"scripted answers", [&] { h.ScriptMessageBoxAnswers({7}); },
         [] { return kivMessageBox("box", nullptr, 0) == MESSAGE_BOX_ANSWER_OK; }},
        {"message sink", [&] { h.SetMessageSink([](const host::MessageBoxRecord&) { sinkCalled = true; }); },
         [] {
             // Cleared first, so that only a sink still installed after Reset can set it.
             sinkCalled = false;
             kivMessageBox("box", nullptr, 0);
             return !sinkCalled;
         }},
        {"system integers and modified flags",
         [&] {
             h.SetSystemInt(SYSTEM_INT_STATE, SYSTEM_STATE_LOADED_SYSTEM);
             h.NoteSystemModified(host::Host::RootSystem, 1);
         },
         [&] { return kivGetSystemInt(SYSTEM_INT_STATE) == 0 && h.SystemModified(host::Host::RootSystem) == 0; }},
        {"system paths", [] { host::SetSystemPath(SYSTEM_PATH_HELP, "/help"); },
         [] { return kivGetSystemPath(SYSTEM_PATH_HELP) == nullptr; }},
        {"withheld integers", [&] { h.WithholdGlobalInt("reset.test", true); },
         [&] { return h.RegisterGlobalInt("reset.test") != nullptr; }},
        {"moving areas", [&] { h.SetMovingAreas(!defaultMoving); }, [&] { return h.MovingAreas() == defaultMoving; }},
        {"injected failures",
         [&] {
             h.FailMatrixAllocation(1);
             MemoryLedger::Instance().FailAllocation(1);
         },
         [&] {
             // A failure left armed would hit this allocation or the matrix resize below. Both
             // outcomes are kept in variables so that the cleanup runs before the answer is
             // returned, whatever it is.
             void* memory = kivAllocate(8);
             kivFree(memory);
             host::HostBlock& block = h.CreateBareBlock(host::DescriptionFromSignature("{MD}"), "m");
             const bool resized = h.ResizeMatrix(block.VariableAddress(0), 1, 1, false);
             h.DestroyBlock(block.handle);
             return memory != nullptr && resized;
         }},
        {"host commands",
         [] {
             // The first command is acted on and ends up among the executed ones; the second comes
             // after that and stays pending. The order is what leaves something in both lists.
             kivExecuteCommand(9, 1, "text", "executed");
             host::ActOnPendingCommands();
             kivExecuteCommand(9, 1, "text", "pending");
         },
         [] { return host::TakePendingCommands().empty() && host::ExecutedCommands().empty(); }},
        {"block models and editors",
         [] {
             host::SetBlockModel(5, {1, "m.mdl", 2});
             host::SetModelModule(2, "a", "b");
             host::SetEditorOpen(7, true);
             kivcompOpenBlockModelEditor(5);
         },
         [] {
             return kivcompGetBlockModelData(5) == nullptr && kivcompGetModelModuleData(2) == nullptr &&
                    kivcompIsEditorOpen(7) == 0 && host::OpenedEditors().empty();
         }},
        {"forms and edit mode",
         [] {
             // The form has to be created before creation is refused, or there would be no form
             // left over for Reset to remove.
             kivFORMCreate(1, -1, -1, "form");
             host::RefuseFormCreation(true);
             host::SetEditMode(true);
         },
         [] {
             // Looked at before the trial form is made, which would itself count as a form. The
             // trial then shows that creation is no longer refused.
             const bool clear = host::Forms().empty() && !host::EditMode();
             const KivHandle form = kivFORMCreate(1, -1, -1, "made");
             kivDeleteObject(form);
             return clear && form != 0;
         }},
        {"calculation and icons",
         [] {
             host::HostCalcState().neverStarted = false;
             kivStopCalc();
             host::SetStdIconSize(0, 0);
         },
         [] {
             const host::CalcState& calc = host::HostCalcState();
             return calc.neverStarted && !calc.stopRequested && calc.hasStdIcons &&
                    calc.iconWidth == host::DefaultStdIconSize;
         }},
        {"temporary files", [] { kivTMPRememberFileName(1, "/nonexistent/reset.tmp"); },
         [] { return host::RememberedTemporaryFileCount() == 0; }},
        {"path roots",
         [] {
             host::SetPathRoots({"/plugins", "", "", ""});
         },
         [] { return host::GetPathRoots().dll.empty(); }},
        {"call log",
         [] {
             // This call has to come before the log is switched off, so that there is an entry for
             // Reset to clear.
             kivGetSystemInt(0);
             host::CallLog::Instance().SetEnabled(false);
         },
         [] { return host::CallLog::Instance().Calls().empty() && host::CallLog::Instance().Enabled(); }},
    };
    for (const Piece& piece : pieces) {
        piece.dirty();
        // Pieces are dirtied one at a time with a single Reset before the check, so a failure
        // names the piece that was not put back.
        h.Reset();
        EXPECT_TRUE(piece.fresh()) << piece.what;
        // Removes what the check itself left behind, so that the next piece starts from a clean
        // host.
        h.Reset();
    }
}

}  // namespace
