// Blocks of evaluator7 in the test's host, each with a model file of its own in a scratch folder
// (a copy of the deliverable's default model file), and what a test reads back: the services
// called, the messages shown. Variables are set and read by name through tests/BlockVariable.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/CallLog.h"
#include "host/Host.h"
#include "tests/BlockVariable.h"
#include "tests/HostFixture.h"
#include "tests/ScratchFolder.h"

class SimpleCalcTest : public HostFixture {
protected:
    void SetUp() override;

    static host::PluginLibrary& Plugin();
    host::HostBlock& Evaluator(const std::string& name);
    // A block without a plug-in whose output Source (a double) can feed an evaluator's input.
    static host::HostBlock& Feeder(const std::string& name);
    static void Link(host::HostBlock& from, const char* out, host::HostBlock& to, const char* in);
    std::filesystem::path ModelFile(const host::HostBlock& block) const;
    // The block's model text as its model file holds it; empty when the file holds none.
    std::string ModelText(const host::HostBlock& block) const;
    // Gives the block a model file whose name is as long as a file name may be: it can be read, but
    // nothing can be written beside it, so every write of it fails.
    void GiveUnwritableModelFile(const host::HostBlock& block) const;

    // The nine inputs in the order min, max, step, y, a, b, xmax, c, k.
    static void SetInputs(const host::HostBlock& block, const double (&inputs)[9]);
    static int32_t Send(host::HostBlock& block, uint32_t event, void* extra = nullptr) {
        return host::Host::Instance().SendEvent(block, event, extra);
    }

    static std::vector<host::ServiceCall> Calls(const char* service);
    // The blocks called through kivCallBlockFunction, in order.
    static std::vector<KivHandle> CalledBlocks();

    ScratchFolder models_;
};
