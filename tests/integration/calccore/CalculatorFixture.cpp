/*
 * Creates the blocks that the tests shared by both calculators run on: a table describes each
 * calculator, and every block made from an entry gets its own copy of that calculator's default
 * model file.
 */
#include "tests/integration/calccore/CalculatorFixture.h"

#include <filesystem>

#include "host/ServicesCalc.h"

namespace fs = std::filesystem;

void PrintTo(const Calculator& c, std::ostream* os) {
    *os << c.plugin;
}

const std::vector<Calculator>& Calculators() {
    static const std::vector<Calculator> calculators = {
        {"tabulator9", "QevZ91RhoTableCalc9.mdl", "Z91RhoTableCalc", false, true, true},
        {"evaluator7", "Z91_FCalc7.mdl", "Z91RhoSimpleCalc", true, false, false},
    };
    return calculators;
}

std::string CalculatorName(const ::testing::TestParamInfo<Calculator>& c) {
    // Becomes part of the test's name, so each plugin name must be unique and hold only letters,
    // digits and underscores.
    return c.param.plugin;
}

void CalculatorBlocks::SetUp() {
    ExchangeTest::SetUp();
    host::SetStdIconSize(16, 16);  // the size the expected icon positions assume
}

host::HostBlock& CalculatorBlocks::CalcOf(const Calculator& calculator, const std::string& name) {
    host::HostBlock& block = Relay(name, calculator.plugin);
    // Throws if the target already exists, so two blocks in a test must not share a model file
    // path.
    fs::copy_file(fs::path(KIV_PLUGIN_DIR) / calculator.modelFile, ModelFile(block));
    return block;
}

std::vector<host::ServiceCall> CalculatorBlocks::Calls(const char* service) {
    std::vector<host::ServiceCall> calls;
    // Matches are copied in call order, so the result survives a later Clear of the log.
    for (const host::ServiceCall& call : host::CallLog::Instance().Calls())
        if (call.name == service) calls.push_back(call);
    return calls;
}
