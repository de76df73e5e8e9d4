// Blocks for the exchange tests: bare blocks (variables only, no plug-in, so a call to one answers
// 0 and only the call log shows it) and relay blocks (a plug-in that takes part in both
// exchanges, with a model file of its own in a scratch folder that the stand-in tool rewrites
// when the relay accepts a function). Transfer objects built in a test run in the test's own framework, bound to the
// same host.
#pragma once

#include <string>
#include <vector>

#include "host/HostObjects.h"
#include "tests/BlockVariable.h"
#include "tests/HostFixture.h"
#include "tests/ScratchFolder.h"

enum BareVariable : int32_t {
    BareFuncIn = 0,
    BareFuncOut = 1,
    BareGain = 2,
    BareTable = 3,
    BareSource = 4,
    BareTableOut = 5,
    BareVariables = 6  // how many
};

class ExchangeTest : public HostFixture {
protected:
    void SetUp() override;

    // FuncIn (C input), FuncOut (C output), Gain (D input), Table (MD input), Source (D output),
    // TableOut (MD output).
    static host::HostBlock& Bare(const std::string& name);
    host::HostBlock& Relay(const std::string& name, const char* plugin = "relay");
    // Where the relay's model file is; a rebuild of its model names this path.
    std::filesystem::path ModelFile(const host::HostBlock& relay) const;
    static void Link(host::HostBlock& from, const char* out, host::HostBlock& to, const char* in);

    // The blocks called through kivCallBlockFunction so far, in order.
    static std::vector<KivHandle> CalledBlocks();

private:
    ScratchFolder models_;
};
