/*
 * Runs a calculator deliverable as a bare host block inside the test's own process. The
 * constructor builds the block from the deliverable's description file, then sends the init and
 * variable-check events; the destructor sends cleanup while the block still exists and only then
 * destroys it. Events go through Send to the instance's entry function, while variables are read
 * and written by name in the block's own storage. FakeTicks replaces the platform's tick source
 * with a static counter for as long as it lives.
 */
#include "tests/unit/tablecalc/TabulatorBlock.h"

#include <cstring>

#include "host/BlockDescription.h"
#include "models/shared/CalculatorDeliverable.h"
#include "platform/TickCount.h"
#include "plugins/tabulator10/Instance.h"
#include "plugins/tabulator3/Instance.h"
#include "plugins/tabulator6/Instance.h"
#include "plugins/tabulator9/Instance.h"
#include "tests/BlockVariable.h"

namespace {

// The instance is a template argument, so each instantiation is a plain function whose address
// fits EntryPoint.
template <const CalculatorInstance& I>
int32_t Entry(uint32_t event, BlockRecord* record, void* extra) {
    return RunBlockEntryPoint<CalculatorDeliverable<TableCalcModel, I>>(event, record, extra);
}

}  // namespace

const InstanceUnderTest Tabulator10{"tabulator10", &tabulator10::Instance, &Entry<tabulator10::Instance>};
const InstanceUnderTest Tabulator6{"tabulator6", &tabulator6::Instance, &Entry<tabulator6::Instance>};
const InstanceUnderTest Tabulator9{"tabulator9", &tabulator9::Instance, &Entry<tabulator9::Instance>};
const InstanceUnderTest Tabulator3{"tabulator3", &tabulator3::Instance, &Entry<tabulator3::Instance>};

// The instance is kept by reference and must outlive the block.
TabulatorBlock::TabulatorBlock(const InstanceUnderTest& instance, const std::string& name) : instance_(instance) {
    const auto description =
        host::ReadBlockDescription(std::string(KIV_PLUGIN_DIR) + "/" + instance.plugin + ".block.toml");
    block_ = &host::Host::Instance().CreateBareBlock(description, name);
    // Init has to come first: the model object that Model() dereferences is expected to exist once
    // it returns.
    Send(BLOCK_EVENT_INIT);
    EXPECT_NE(block_->record.modelObject, nullptr);
    // A copy, because the event takes a writable pointer and the signature is constant.
    std::string signature = instance.instance->signature;
    EXPECT_EQ(Send(BLOCK_EVENT_CHECK_VARIABLES, signature.data()), BLOCK_RESULT_NONE);
}

TabulatorBlock::~TabulatorBlock() {
    Send(BLOCK_EVENT_CLEANUP);
    host::Host::Instance().DestroyBlock(block_->handle);
}

int32_t TabulatorBlock::Send(uint32_t event, void* extra) {
    // The test delivers the event itself, so it moves the area as the host would.
    host::Host& host = host::Host::Instance();
    if (host.MovingAreas()) host.MoveArea(*block_);
    return instance_.entry(event, &block_->record, extra);
}

void TabulatorBlock::Set(const std::string& variable, double value) {
    SetScalar(*block_, variable, value);
}

double TabulatorBlock::Get(const std::string& variable) const {
    return GetScalar(*block_, variable);
}

std::vector<double> TabulatorBlock::Table() const {
    const host::MatrixView m = host::Host::Instance().Matrix(block_->VariableAddress("Table"));
    std::vector<double> cells;
    for (int32_t r = 0; r < m.Rows(); ++r) {
        for (int32_t c = 0; c < m.Cols(); ++c) {
            double d;
            std::memcpy(&d, m.Element(r, c), sizeof d);
            cells.push_back(d);
        }
    }
    return cells;
}

int32_t TabulatorBlock::TableRows() const {
    return host::Host::Instance().Matrix(block_->VariableAddress("Table")).Rows();
}

int32_t TabulatorBlock::TableCols() const {
    return host::Host::Instance().Matrix(block_->VariableAddress("Table")).Cols();
}

void TabulatorBlock::SetPermissions(int32_t rows, int32_t cols, const std::vector<uint8_t>& elements) {
    void* slot = block_->VariableAddress("Permissions");
    ASSERT_TRUE(host::Host::Instance().ResizeMatrix(slot, rows, cols, false));
    const host::MatrixView m = host::Host::Instance().Matrix(slot);
    // The length comes from elements, one byte per cell, so the caller passes exactly rows * cols
    // of them.
    std::memcpy(m.Elements(), elements.data(), elements.size());
}

uint32_t FakeTicks::now = 0;
uint32_t FakeTicks::step = 0;

FakeTicks::FakeTicks(uint32_t s) {
    now = 0xFFFFF000u;  // close to the wrap, which the builder must take in its stride
    step = s;
    // Advances before returning: with a step of 1000 the first reading is 0xFFFFF3E8 and the fifth
    // has wrapped to 904.
    platform::SetTickSource([] { return now += step; });
}

FakeTicks::~FakeTicks() {
    platform::SetTickSource(nullptr);
}
