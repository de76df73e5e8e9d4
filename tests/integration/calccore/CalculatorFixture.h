// Blocks of both calculators' deliverables as the host loads them, each on a copy of its default
// model file, for the tests of the half the calculators share: every such test runs over both.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "host/CallLog.h"
#include "host/Host.h"
#include "tests/unit/exchange/ExchangeFixture.h"

struct Calculator {
    const char* plugin;
    const char* modelFile;  // the deliverable's default model file, beside the library
    const char* helpTopic;
    // What the shared half leaves to the calculator.
    bool startsOnFunction;    // a function taken raises Start
    bool marksCommit;         // a committed model change sets the host's "model changed" flag
    bool setupLoadsCaptions;  // the setup loads its window's captions before it looks at the editor
};

void PrintTo(const Calculator& c, std::ostream* os);

// One deliverable of each calculator.
const std::vector<Calculator>& Calculators();
std::string CalculatorName(const ::testing::TestParamInfo<Calculator>& c);

class CalculatorBlocks : public ExchangeTest {
protected:
    void SetUp() override;

    // A block of the calculator's deliverable on a copy of its default model file.
    host::HostBlock& CalcOf(const Calculator& calculator, const std::string& name);
    static int32_t Send(host::HostBlock& block, uint32_t event, void* extra = nullptr) {
        return host::Host::Instance().SendEvent(block, event, extra);
    }
    static std::vector<host::ServiceCall> Calls(const char* service);
};

class CalculatorTest : public CalculatorBlocks, public ::testing::WithParamInterface<Calculator> {
protected:
    host::HostBlock& Calc(const std::string& name) { return CalcOf(GetParam(), name); }
};
