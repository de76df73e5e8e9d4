/*
 * Gives tests access to a plug-in's block by variable name. The constructor has the shared host
 * load the library and make the block, then keeps just a pointer, so the block has to outlive its
 * ModelBlock. Scalars pass through the test helpers as doubles, matrices through the array block
 * that the variable's slot points to. Snapshot uses both readers to turn a whole block into
 * comparable text, and a separate helper runs a body in a child process with floating-point traps
 * on.
 */
#include "tests/integration/models/ModelBlock.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cfenv>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "abi/HostServices.h"
#include "abi/VariableValues.h"
#include "tests/BlockVariable.h"

namespace {

std::string PluginPath(const std::string& name) {
    return std::string(KIV_PLUGIN_DIR) + "/" + name + ".so";
}

std::string Hex(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

}  // namespace

Matrix Rows(std::initializer_list<std::initializer_list<double>> rows) {
    Matrix m;
    m.rows = static_cast<int32_t>(rows.size());
    m.cols = rows.size() != 0 ? static_cast<int32_t>(rows.begin()->size()) : 0;
    for (const auto& row : rows) {
        // A row of another length fails the test but is still appended, so cells then no longer
        // matches rows times cols.
        EXPECT_EQ(static_cast<int32_t>(row.size()), m.cols) << "ragged test matrix";
        m.cells.insert(m.cells.end(), row.begin(), row.end());
    }
    return m;
}

Matrix Shape(int32_t rows, int32_t cols) {
    // The cells start as zeros, so Shape(3, 2) holds six of them; both factors are widened first
    // because the product may not fit in 32 bits.
    return Matrix{rows, cols, std::vector<double>(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols))};
}

void PrintTo(const Matrix& m, std::ostream* os) {
    *os << m.rows << "x" << m.cols << " [";
    for (int32_t r = 0; r < m.rows; ++r) {
        *os << (r != 0 ? "; " : "");
        for (int32_t c = 0; c < m.cols; ++c)
            *os << (c != 0 ? " " : "")
                << m.cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(m.cols) +
                           static_cast<std::size_t>(c)];
    }
    *os << "]";
}

ModelBlock::ModelBlock(const std::string& plugin, const std::string& name, Creation creation) {
    host::Host& host = host::Host::Instance();
    host::PluginLibrary& library = host.LoadPlugin(PluginPath(plugin));
    block_ = creation == Creation::Checked ? &host.CreateBlock(library, name) : &host.InitialiseBlock(library, name);
}

int ModelBlock::Offset(const std::string& variable) const {
    return static_cast<int>(block_->VariableAddress(variable) - block_->area.get());
}

void ModelBlock::Set(const std::string& variable, double value) {
    SetScalar(*block_, variable, value);
}

double ModelBlock::Get(const std::string& variable) const {
    return GetScalar(*block_, variable);
}

void ModelBlock::SetMatrix(const std::string& variable, const Matrix& value) {
    const bool logical = blockvariable::Describe(*block_, variable).type == "ML";
    void* slot = block_->VariableAddress(variable);
    ASSERT_EQ(kivResizeVarArray(slot, value.rows, value.cols, 0, nullptr), 1) << variable;
    // The pointer is loaded after the resize, which is given the slot and may put a different
    // block there.
    auto* cells = reinterpret_cast<unsigned char*>(LoadValue<VarArrayBlock*>(slot)) + VarArrayBlockHeaderSize;
    if (logical) {
        // Logical elements take one byte each, and the cast drops fractions: 0.5 is stored as 0.
        for (std::size_t i = 0; i < value.cells.size(); ++i) cells[i] = static_cast<unsigned char>(value.cells[i]);
    } else if (!value.cells.empty()) {
        std::memcpy(cells, value.cells.data(), value.cells.size() * sizeof(double));
    }
}

std::optional<Matrix> ModelBlock::GetMatrix(const std::string& variable) const {
    const bool logical = blockvariable::Describe(*block_, variable).type == "ML";
    const auto* block = LoadValue<const VarArrayBlock*>(block_->VariableAddress(variable));
    // A null slot means no data, which differs from an empty matrix such as 0 x 2 that still has a
    // shape.
    if (block == nullptr) return std::nullopt;
    Matrix m = Shape(block->rows, block->cols);
    const auto* cells = reinterpret_cast<const unsigned char*>(block) + VarArrayBlockHeaderSize;
    if (logical) {
        for (std::size_t i = 0; i < m.cells.size(); ++i) m.cells[i] = cells[i];
    } else if (!m.cells.empty()) {
        std::memcpy(m.cells.data(), cells, m.cells.size() * sizeof(double));
    }
    return m;
}

int32_t ModelBlock::Step() {
    return host::Host::Instance().SendEvent(*block_, BLOCK_EVENT_CALCULATE);
}

std::vector<std::pair<std::string, std::string>> ModelBlock::Snapshot() const {
    std::vector<std::pair<std::string, std::string>> values;
    for (const host::VariableDescription& v : block_->description.variables) {
        std::string text;
        if (v.IsMatrix()) {
            const std::optional<Matrix> m = GetMatrix(v.name);
            if (!m) {
                text = "no data";
            } else {
                text = std::to_string(m->rows) + "x" + std::to_string(m->cols);
                for (double cell : m->cells) text += " " + Hex(cell);
            }
        } else {
            // A 1 x 2 matrix of 0 and 2.5 reads "1x2 0x0p+0 0x1.4p+1"; a scalar of a type other
            // than D is written as a whole number.
            text = v.type == "D" ? Hex(Get(v.name)) : std::to_string(static_cast<int64_t>(Get(v.name)));
        }
        values.emplace_back(v.name, std::move(text));
    }
    return values;
}

void Apply(ModelBlock& block, const Inputs& inputs) {
    for (const auto& [name, value] : inputs) block.Set(name, value);
}

int RunWithExceptionsUnmasked(int unmasked, const std::function<int()>& body) {
    const pid_t child = fork();
    EXPECT_GE(child, 0);
    if (child < 0) return -1;
    if (child == 0) {
        // Flags left over from the parent are cleared before unmasking, since a pending x87
        // exception could otherwise trap before the body does anything.
        std::feclearexcept(FE_ALL_EXCEPT);
        feenableexcept(unmasked);
        // _exit skips the exit handlers and stream flushing inherited from the test program.
        // Failures recorded by EXPECT inside the body stay in the child's memory, so the body has
        // to report through its result, of which the low eight bits arrive: 256 would read as 0.
        _exit(body());
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the child was killed by signal " << WTERMSIG(status);
    // Exit codes lie between 0 and 255, so -1 cannot be mistaken for one.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
