// The same three probe plug-ins (older small, newer small, newer calculator) loaded by hosts that
// export every service, or lack chosen ones. Which host this is comes from the build.
#include <gtest/gtest.h>

#include "host/CallLog.h"
#include "host/HostError.h"
#include "tests/integration/PluginFixture.h"

namespace {

// One row of a host's table: what a probe must show after loading into the host this build makes.
// In the tables below, bound is true exactly where nullSlots is 0.
struct Expectation {
    const char* plugin;
    bool bound;     // every name of its generation found
    int nullSlots;  // slots left null
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to name the parameter in
// its output, instead of dumping the struct's bytes.
void PrintTo(const Expectation& e, std::ostream* os) {
    *os << e.plugin;
}

#if defined(BINDING_VARIANT_all)
constexpr Expectation Cases[] = {{"probeolder", true, 0}, {"probenewer", true, 0}, {"probecalc", true, 0}};
// Read only together with a failed binding, so its value decides nothing in this variant, where
// each probe binds.
constexpr bool IncompatibleReported = false;
#elif defined(BINDING_VARIANT_missing_first)
constexpr Expectation Cases[] = {{"probeolder", false, 1}, {"probenewer", false, 1}, {"probecalc", false, 1}};
// The reporting service itself is still there in this host, so a failed binding must reach it.
constexpr bool IncompatibleReported = true;
#elif defined(BINDING_VARIANT_missing_last)
// Only the newer list holds the last name.
constexpr Expectation Cases[] = {{"probeolder", true, 0}, {"probenewer", false, 1}, {"probecalc", false, 1}};
constexpr bool IncompatibleReported = true;
#elif defined(BINDING_VARIANT_missing_incompatible)
// Without kivIncompatibleDll the failure is silent.
constexpr Expectation Cases[] = {{"probeolder", false, 2}, {"probenewer", false, 2}, {"probecalc", false, 2}};
constexpr bool IncompatibleReported = false;
#else
#error "unknown binding variant"
#endif

// Each TEST_P below runs once for each row of Cases, so three tests over three probes give nine
// per host build.
class BindingTest : public PluginTest, public ::testing::WithParamInterface<Expectation> {};

TEST_P(BindingTest, BindsWhatTheHostOffersAndReportsTheRest) {
    const Expectation& expected = GetParam();
    // Cleared before the load, so that the counts below cover what the plug-in calls while it is
    // being loaded.
    host::CallLog::Instance().Clear();
    host::PluginLibrary& plugin = LoadProbe(expected.plugin);
    const ProbeState state = ProbeStateOf(plugin);

    EXPECT_EQ(state.allServicesBound != 0, expected.bound);
    EXPECT_EQ(state.boundDuringStaticInit, 0) << "the attach ran before the library's static initialisers";
    EXPECT_EQ(state.nullSlots, expected.nullSlots);
    // A report needs both a failed binding and a host that offers the service. With the last name
    // missing, probeolder binds and gives false with 0 calls, while probenewer gives true with
    // exactly 1.
    EXPECT_EQ(plugin.Incompatible(), !expected.bound && IncompatibleReported);
    EXPECT_EQ(host::CallLog::Instance().Count("kivIncompatibleDll"), !expected.bound && IncompatibleReported ? 1u : 0u);

    const bool calculator = std::string(expected.plugin) == "probecalc";
    if (expected.bound) {
        EXPECT_EQ(state.hugeDouble, host::Host::Instance().HugeDouble());
        for (int n = 0; n < CrossBlockFunctionCount; ++n) {
            // The test relies on registering a name again giving the id the plug-in already got.
            // The small probes register nothing, so their holders must still be 0. The probe's
            // state was read earlier, so this call cannot fill a holder that the load left empty.
            const int32_t id = calculator ? host::Host::Instance().RegisterFunction(CrossBlockFunctionNames[n]) : 0;
            EXPECT_EQ(state.holderIds[n], id) << "holder " << n;
        }
    } else {
        // A failed binding fetches nothing and registers nothing.
        EXPECT_EQ(state.hugeDouble, 0.0);
        for (int32_t id : state.holderIds) EXPECT_EQ(id, 0);
        EXPECT_EQ(host::CallLog::Instance().Count("kivGetHugeDouble"), 0u);
        EXPECT_EQ(host::CallLog::Instance().Count("kivRegisterFunction"), 0u);
    }
    // The load itself never fails: the attach answers success either way.
    EXPECT_EQ(AttachAgain(plugin), 1);
}

// Holds for bound and unbound probes alike: unloading makes no logged call to the host.
TEST_P(BindingTest, UnloadReleasesNothingThatWasNeverTaken) {
    host::PluginLibrary& plugin = LoadProbe(GetParam().plugin);
    // Cleared after the load, unlike in the test above, so that only calls made by the unload are
    // left to count.
    host::CallLog::Instance().Clear();
    host::Host::Instance().UnloadPlugin(plugin);
    EXPECT_TRUE(host::CallLog::Instance().Calls().empty());
}

TEST_P(BindingTest, UnboundPluginOnlyAnswersTheStructureCheck) {
    const Expectation& expected = GetParam();
    // The skip returns from the test body. In the host that has every service all three probes
    // skip, and in the one without the last name only probeolder does.
    if (expected.bound) GTEST_SKIP() << "this host binds " << expected.plugin;
    host::PluginLibrary& plugin = LoadProbe(expected.plugin);
    // Without a report the host has no refusal to make, so a silent failure goes straight on to
    // the entry point checks.
    if (plugin.Incompatible()) {
        EXPECT_THROW(host::Host::Instance().CreateBlock(plugin, "refused"), host::HostError);
    }
    // Drive the entry point directly, as a host that ignores the report would.
    host::HostBlock& block = host::Host::Instance().CreateBareBlock(plugin.Description(), "raw");
    BlockEntryPoint entry = plugin.EntryPoint();
    std::string signature = plugin.Description().Signature();
    // One character more than the real signature is enough for a mismatch. Both strings are named
    // variables, so the pointers from data() stay valid through the calls below.
    std::string longer = signature + "D";
    // Creating the block may log calls of its own, so the log is cleared just before the entry
    // point is driven.
    host::CallLog::Instance().Clear();
    // Kept to show that the initialisation event leaves the flags of the block's record as they
    // were.
    const uint32_t flagsBefore = block.record.flags;

    EXPECT_EQ(entry(BLOCK_EVENT_INIT, &block.record, nullptr), BLOCK_RESULT_NONE);
    EXPECT_EQ(block.record.modelObject, nullptr);
    EXPECT_EQ(block.record.flags, flagsBefore);
    // The structure check must work although the initialisation made no model object: the exact
    // signature passes, while the longer one and a null pointer are mismatches.
    EXPECT_EQ(entry(BLOCK_EVENT_CHECK_VARIABLES, &block.record, signature.data()), BLOCK_RESULT_NONE);
    EXPECT_EQ(entry(BLOCK_EVENT_CHECK_VARIABLES, &block.record, longer.data()), BLOCK_RESULT_MISMATCH);
    EXPECT_EQ(entry(BLOCK_EVENT_CHECK_VARIABLES, &block.record, nullptr), BLOCK_RESULT_MISMATCH);
    EXPECT_EQ(entry(BLOCK_EVENT_CALCULATE, &block.record, nullptr), BLOCK_RESULT_NONE);
    // Cleanup arrives with modelObject still null and must cope with having nothing to release.
    EXPECT_EQ(entry(BLOCK_EVENT_CLEANUP, &block.record, nullptr), BLOCK_RESULT_NONE);
    // The streamed message is evaluated only when the check fails, so element 0 is read only when
    // the log holds a call.
    EXPECT_TRUE(host::CallLog::Instance().Calls().empty())
        << "an unbound plug-in called " << host::CallLog::Instance().Names()[0];
}

// The lambda ends each test's name with its probe, such as
// Probes/BindingTest.UnloadReleasesNothingThatWasNeverTaken/probecalc. GoogleTest needs these
// suffixes to be unique and made of letters, digits and underscores, which limits what a plug-in
// in Cases can be called.
INSTANTIATE_TEST_SUITE_P(Probes, BindingTest, ::testing::ValuesIn(Cases),
                         [](const auto& param) { return std::string(param.param.plugin); });

}  // namespace
