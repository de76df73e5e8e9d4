// The entry-point skeleton as the host sees it, through real plug-in libraries.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfenv>
#include <cmath>
#include <cstring>

#include "framework/BlockVariables.h"
#include "host/CallLog.h"
#include "host/HostError.h"
#include "host/Ledger.h"
#include "platform/FloatControl.h"
#include "tests/BlockVariable.h"
#include "tests/integration/PluginFixture.h"

namespace {

using host::Host;
using host::HostBlock;

const char* const AllProbes[] = {"probeolder", "probenewer", "probecalc"};

class SkeletonTest : public PluginTest, public ::testing::WithParamInterface<const char*> {
protected:
    host::PluginLibrary& Plugin() { return LoadProbe(GetParam()); }
    bool Older() const { return std::string(GetParam()) == "probeolder"; }
    // What the payload means depends on the event: a signature text for the variable check, a
    // FunctionCallRecord for a function call. The cast only drops const, as the host takes one
    // untyped pointer for both.
    int32_t Send(HostBlock& block, uint32_t event, const void* extra = nullptr) {
        return Host::Instance().SendEvent(block, event, const_cast<void*>(extra));
    }
};

TEST_P(SkeletonTest, StructureCheckComparesTheWholeText) {
    HostBlock& block = Host::Instance().CreateBlock(Plugin(), "b");
    const std::string signature = block.description.Signature();
    struct Case {
        std::string text;
        int32_t result;
    };
    // With "{SSDDMD}" as the signature, the wrong texts have a letter after the closing brace,
    // lower case, no closing brace, or nothing at all, so comparing a prefix or ignoring case
    // would let one through.
    const Case cases[] = {
        {signature, BLOCK_RESULT_NONE},      {signature + "D", BLOCK_RESULT_MISMATCH},
        {"{ssddmd}", BLOCK_RESULT_MISMATCH}, {signature.substr(0, signature.size() - 1), BLOCK_RESULT_MISMATCH},
        {"", BLOCK_RESULT_MISMATCH},
    };
    for (const Case& c : cases) {
        // Copied rather than pointed at, because the host may put the area elsewhere for the
        // event; the bytes are then compared wherever the area lies now.
        std::vector<unsigned char> before(block.area.get(), block.area.get() + block.description.AreaSize());
        EXPECT_EQ(Send(block, BLOCK_EVENT_CHECK_VARIABLES, c.text.c_str()), c.result) << c.text;
        EXPECT_TRUE(std::equal(before.begin(), before.end(), block.area.get())) << c.text;
    }
    // No text at all counts as a mismatch, not as a check with nothing to compare.
    EXPECT_EQ(Send(block, BLOCK_EVENT_CHECK_VARIABLES, nullptr), BLOCK_RESULT_MISMATCH);
}

TEST_P(SkeletonTest, InitSetsBit24OnlyInTheNewerGenerationAndKeepsOtherBits) {
    HostBlock& block = Host::Instance().CreateBareBlock(Plugin().Description(), "raw");
    // Bits 0, 2 and 31 are seeded before init, so assigning the flags instead of or-ing into them
    // would show. The entry point is called directly so that init meets exactly these flags.
    block.record.flags = 0x80000005u;
    ASSERT_EQ(Plugin().EntryPoint()(BLOCK_EVENT_INIT, &block.record, nullptr), BLOCK_RESULT_NONE);
    EXPECT_NE(block.record.modelObject, nullptr);
    EXPECT_EQ(block.record.flags, Older() ? 0x80000005u : (0x80000005u | BLOCK_FLAG_BIT24));
    Plugin().EntryPoint()(BLOCK_EVENT_CLEANUP, &block.record, nullptr);
}

TEST_P(SkeletonTest, CalculationWritesThroughTheBoundVariables) {
    HostBlock& block = Host::Instance().CreateBlock(Plugin(), "b");
    // The denominator keeps its initial zero, so 6.5 / 0 gives the infinity expected in Quotient,
    // while the one-cell table receives the numerator itself.
    SetVariable<double>(block, "Numerator", 6.5);
    EXPECT_EQ(Send(block, BLOCK_EVENT_CALCULATE), BLOCK_RESULT_NONE);
    // Quotient lies at byte 10 of "{SSDDMD}", the table's slot at 18.
    EXPECT_EQ(block.VariableAddress("Quotient"), block.area.get() + 10);
    EXPECT_TRUE(std::isinf(LoadValue<double>(block.area.get() + 10)));
    auto* table = LoadValue<VarArrayBlock*>(block.area.get() + 18);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows, 1);
    EXPECT_EQ(table->cols, 1);
    EXPECT_EQ(LoadValue<double>(reinterpret_cast<unsigned char*>(table) + 8), 6.5);

    // The host may move the area between any two events: the next step must write into the new
    // one, not through the addresses of the last binding.
    Host::Instance().MoveArea(block);
    SetVariable<double>(block, "Numerator", 7.5);
    EXPECT_EQ(Send(block, BLOCK_EVENT_CALCULATE), BLOCK_RESULT_NONE);
    // Read again through the slot, since the slot now lies in the moved area and the earlier
    // pointer may name a block that the step has replaced.
    table = LoadValue<VarArrayBlock*>(block.VariableAddress("Table"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(LoadValue<double>(reinterpret_cast<unsigned char*>(table) + VarArrayBlockHeaderSize), 7.5);
}

// A second initialisation replaces the block's object; the first one goes, with what it held.
TEST_P(SkeletonTest, ASecondInitialisationStartsTheBlockAfresh) {
    HostBlock& block = Host::Instance().CreateBareBlock(Plugin().Description(), "twice");
    // Taken after the bare block exists, so the count covers what init allocates and not the block
    // itself.
    const std::size_t live = host::MemoryLedger::Instance().LiveCount();
    BlockEntryPoint entry = Plugin().EntryPoint();
    ASSERT_EQ(entry(BLOCK_EVENT_INIT, &block.record, nullptr), BLOCK_RESULT_NONE);
    ASSERT_NE(block.record.modelObject, nullptr);
    const std::size_t liveWithOne = host::MemoryLedger::Instance().LiveCount();
    ASSERT_EQ(entry(BLOCK_EVENT_INIT, &block.record, nullptr), BLOCK_RESULT_NONE);
    EXPECT_NE(block.record.modelObject, nullptr);
    // One object's worth again: a higher count would mean the first object was left behind.
    // Comparing addresses would prove nothing, as the second object may be given the same one.
    EXPECT_EQ(host::MemoryLedger::Instance().LiveCount(), liveWithOne);
    EXPECT_EQ(entry(BLOCK_EVENT_CLEANUP, &block.record, nullptr), BLOCK_RESULT_NONE);
    EXPECT_EQ(host::MemoryLedger::Instance().LiveCount(), live);
}

// A host that passes no record gets "none" and nothing is touched.
TEST_P(SkeletonTest, ANullRecordIsAnsweredWithNone) {
    BlockEntryPoint entry = Plugin().EntryPoint();
    // Goes along with each event, even the function call, for which it is no valid record, so the
    // null block record has to be settled before the payload is looked into.
    const std::string signature = Plugin().Description().Signature();
    const uint32_t events[] = {BLOCK_EVENT_INIT,          BLOCK_EVENT_CALCULATE, BLOCK_EVENT_CHECK_VARIABLES,
                               BLOCK_EVENT_FUNCTION_CALL, BLOCK_EVENT_CLEANUP,   5u};
    for (uint32_t event : events) {
        EXPECT_EQ(entry(event, nullptr, const_cast<char*>(signature.c_str())), BLOCK_RESULT_NONE) << event;
    }
}

TEST_P(SkeletonTest, UnhandledEventAnswersNoneAndChangesNothing) {
    HostBlock& block = Host::Instance().CreateBlock(Plugin(), "b");
    // Gives a stray calculation something to do: it would write Quotient and Table and so change
    // the bytes compared below.
    SetVariable<double>(block, "Numerator", 1.0);
    const BlockRecord recordBefore = block.record;
    std::vector<unsigned char> before(block.area.get(), block.area.get() + block.description.AreaSize());
    host::CallLog::Instance().Clear();
    for (uint32_t event : {5u, 3u, 99u, 0xFFFFFFFFu}) EXPECT_EQ(Send(block, event), BLOCK_RESULT_NONE) << event;
    EXPECT_TRUE(std::equal(before.begin(), before.end(), block.area.get()));
    // Only the host may have moved the area.
    BlockRecord expected = recordBefore;
    expected.varArea = block.area.get();
    EXPECT_EQ(std::memcmp(&expected, &block.record, sizeof expected), 0);
    if (std::string(GetParam()) != "probecalc") {
        EXPECT_TRUE(host::CallLog::Instance().Calls().empty());
    }
}

TEST_P(SkeletonTest, CleanupClearsTheObjectSoLaterEventsAreHarmless) {
    HostBlock& block = Host::Instance().CreateBlock(Plugin(), "b");
    EXPECT_EQ(Send(block, BLOCK_EVENT_CLEANUP), BLOCK_RESULT_NONE);
    // A stale pointer here would let the following calculation run on a freed object and the
    // second cleanup free it again.
    EXPECT_EQ(block.record.modelObject, nullptr);
    EXPECT_EQ(Send(block, BLOCK_EVENT_CALCULATE), BLOCK_RESULT_NONE);
    EXPECT_EQ(Send(block, BLOCK_EVENT_CLEANUP), BLOCK_RESULT_NONE);
}

TEST_P(SkeletonTest, FailedModelAllocationLeavesNullAndLaterEventsAnswerNone) {
    int32_t* fail = Host::Instance().RegisterGlobalInt(FailModelAllocationName);
    *fail = 1;
    // The flag is needed only while the block is created, because that is when init makes the
    // object. The failure does not make the host refuse the block, so the later events meet a null
    // object.
    HostBlock& block = Host::Instance().CreateBlock(Plugin(), "b");
    *fail = 0;
    EXPECT_EQ(block.record.modelObject, nullptr);
    SetVariable<double>(block, "Numerator", 2.0);
    std::vector<unsigned char> before(block.area.get(), block.area.get() + block.description.AreaSize());
    const std::string longer = block.description.Signature() + "S";
    EXPECT_EQ(Send(block, BLOCK_EVENT_CALCULATE), BLOCK_RESULT_NONE);
    // The structure check needs no object: a text one letter too long is still a mismatch, while
    // the calculation and the call end in none.
    EXPECT_EQ(Send(block, BLOCK_EVENT_CHECK_VARIABLES, longer.c_str()), BLOCK_RESULT_MISMATCH);
    FunctionCallRecord call{Host::Instance().RegisterFunction(CrossBlockFunctionNames[1]), nullptr};
    EXPECT_EQ(Send(block, BLOCK_EVENT_FUNCTION_CALL, &call), BLOCK_RESULT_NONE);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), block.area.get()));
    EXPECT_EQ(Send(block, BLOCK_EVENT_CLEANUP), BLOCK_RESULT_NONE);
}

// Whatever the model throws ends the event with "none": the host never sees an exception, a
// constructor that throws leaves no object (and no memory) behind, and the block works on once
// the model stops throwing.
TEST_P(SkeletonTest, AnExceptionInTheModelNeverReachesTheHost) {
    int32_t* toss = Host::Instance().RegisterGlobalInt(ThrowInModelName);
    const std::size_t live = host::MemoryLedger::Instance().LiveCount();
    HostBlock& block = Host::Instance().CreateBlock(Plugin(), "b");
    const void* object = block.record.modelObject;
    SetVariable<double>(block, "Numerator", 3.0);

    *toss = 1;
    EXPECT_EQ(Send(block, BLOCK_EVENT_CALCULATE), BLOCK_RESULT_NONE);
    FunctionCallRecord call{Host::Instance().RegisterFunction(CrossBlockFunctionNames[0]), nullptr};
    EXPECT_EQ(Send(block, BLOCK_EVENT_FUNCTION_CALL, &call), BLOCK_RESULT_NONE);
    EXPECT_EQ(block.record.modelObject, object);
    // A constructor that throws does not make CreateBlock fail: the block comes back without an
    // object, and stays without one after the throwing stops, as no init follows.
    HostBlock& refused = Host::Instance().CreateBlock(Plugin(), "c");
    EXPECT_EQ(refused.record.modelObject, nullptr);
    *toss = 0;

    EXPECT_EQ(Send(refused, BLOCK_EVENT_CALCULATE), BLOCK_RESULT_NONE);
    SetVariable<double>(block, "Numerator", 4.0);
    EXPECT_EQ(Send(block, BLOCK_EVENT_CALCULATE), BLOCK_RESULT_NONE);
    auto* table = LoadValue<VarArrayBlock*>(block.VariableAddress("Table"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(LoadValue<double>(reinterpret_cast<unsigned char*>(table) + VarArrayBlockHeaderSize), 4.0);
    // Both blocks must be gone before the count, or their own memory would hide whether the
    // throwing constructor left any.
    Host::Instance().DestroyBlock(refused.handle);
    Host::Instance().DestroyBlock(block.handle);
    EXPECT_EQ(host::MemoryLedger::Instance().LiveCount(), live);
}

TEST_P(SkeletonTest, HostMemoryIsBalancedAfterCleanup) {
    const std::size_t live = host::MemoryLedger::Instance().LiveCount();
    HostBlock& block = Host::Instance().CreateBlock(Plugin(), "b");
    Send(block, BLOCK_EVENT_CALCULATE);
    Host::Instance().DestroyBlock(block.handle);
    EXPECT_EQ(host::MemoryLedger::Instance().LiveCount(), live);
    EXPECT_EQ(Host::Instance().LiveMatrixBlocks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Probes, SkeletonTest, ::testing::ValuesIn(AllProbes),
                         [](const auto& param) { return std::string(param.param); });

TEST_F(PluginTest, CalculatorDispatchesRegisteredFunctionsOnly) {
    HostBlock& block = Host::Instance().CreateBlock(LoadProbe("probecalc"), "calc");
    // The probe answers 100 plus the function's place in the name list, so a call sent to the
    // wrong handler shows in the number: the third name, n = 2, must give 102.
    for (int n = 0; n < CrossBlockFunctionCount; ++n) {
        FunctionCallRecord call{Host::Instance().RegisterFunction(CrossBlockFunctionNames[n]), nullptr};
        EXPECT_EQ(Host::Instance().SendEvent(block, BLOCK_EVENT_FUNCTION_CALL, &call), 100 + n);
    }
    FunctionCallRecord unknown{Host::Instance().RegisterFunction("test.SomeOtherFunction"), nullptr};
    EXPECT_EQ(Host::Instance().SendEvent(block, BLOCK_EVENT_FUNCTION_CALL, &unknown), BLOCK_RESULT_NONE);
    EXPECT_EQ(Host::Instance().SendEvent(block, BLOCK_EVENT_FUNCTION_CALL, nullptr), BLOCK_RESULT_NONE)
        << "a call without its record";
}

TEST_F(PluginTest, HostRefusesABlockWhosePluginRejectsItsDescription) {
    host::BlockDescription wrong = host::DescriptionFromSignature("{SSDDMDS}");
    // A copy under its own path is loaded as a library of its own; the usual file may already be
    // loaded with its right description, and the host holds a library to the one it came with.
    std::filesystem::path copy = std::filesystem::temp_directory_path() / "probe_wrong_description.so";
    std::filesystem::copy_file(PluginPath("probenewer"), copy, std::filesystem::copy_options::overwrite_existing);
    host::PluginLibrary& plugin = Host::Instance().LoadPlugin(copy, wrong);
    // Counted after loading, so that only what the refused creation allocated and failed to free
    // can raise it.
    const std::size_t live = host::MemoryLedger::Instance().LiveCount();
    EXPECT_THROW(Host::Instance().CreateBlock(plugin, "wrong"), host::HostError);
    EXPECT_EQ(Host::Instance().FindBlock("wrong"), nullptr);
    EXPECT_EQ(host::MemoryLedger::Instance().LiveCount(), live);
    // The same library cannot come back with yet another layout.
    EXPECT_THROW(Host::Instance().LoadPlugin(copy, host::DescriptionFromSignature("{S}")), host::HostError);
    EXPECT_EQ(&Host::Instance().LoadPlugin(copy, wrong), &plugin);
}

// The older generation must run with every exception masked even when the host has unmasked
// some, and hand the host's masks back with nothing pending. Run in a child: a trap kills it.
TEST_F(PluginTest, OlderGenerationAbsorbsFloatingPointExceptions) {
    host::PluginLibrary& plugin = LoadProbe("probeolder");
    HostBlock& block = Host::Instance().CreateBlock(plugin, "older");
    SetVariable<double>(block, "Numerator", 0.0);  // 0/0: invalid
    // The library is loaded and the block made before the fork, so the child inherits both, and
    // the parent's own masks stay as they were.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Flags left over from earlier arithmetic could trap once their exceptions are unmasked,
        // so they are cleared first.
        std::feclearexcept(FE_ALL_EXCEPT);
        feenableexcept(FE_DIVBYZERO | FE_INVALID);
        const platform::FloatControlState before = platform::ReadFloatControl();
        Host::Instance().SendEvent(block, BLOCK_EVENT_CALCULATE);
        SetVariable<double>(block, "Numerator", 1.0);  // 1/0: divide by zero
        Host::Instance().SendEvent(block, BLOCK_EVENT_CALCULATE);
        // An event that ends in an exception must hand the masks back as well.
        *Host::Instance().RegisterGlobalInt(ThrowInModelName) = 1;
        Host::Instance().SendEvent(block, BLOCK_EVENT_CALCULATE);
        *Host::Instance().RegisterGlobalInt(ThrowInModelName) = 0;
        const platform::FloatControlState after = platform::ReadFloatControl();
        // Each failed check sets its own bit, so one exit code can report several: wrong SSE masks
        // and a pending flag give 2 + 4 = 6.
        int status = 0;
        if ((after.x87Control & platform::X87ExceptionMasks) != (before.x87Control & platform::X87ExceptionMasks))
            status |= 1;
        if ((after.mxcsr & platform::SseExceptionMasks) != (before.mxcsr & platform::SseExceptionMasks)) status |= 2;
        if (platform::PendingSseExceptions() != 0 || platform::PendingX87Exceptions() != 0) status |= 4;
        // The first step's 0/0 gives a NaN, so an infinity shows that the second step, 1/0, went
        // through and stored its result.
        if (!std::isinf(GetVariable<double>(block, "Quotient"))) status |= 8;
        // Leaves without running the exit handlers copied from the parent or flushing its buffered
        // output a second time.
        _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit code means something only after a normal exit; an exception that trapped would show
    // here as SIGFPE.
    ASSERT_TRUE(WIFEXITED(status)) << "the child was killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: x87 masks, 2: SSE masks, 4: pending flags, 8: result";
}

}  // namespace
