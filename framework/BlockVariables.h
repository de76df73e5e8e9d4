// Accessors through which a model reads and writes its block's variables in the host's packed
// variable area, and the binding that points them at the area before each event.
#pragma once

#include <cstdint>
#include <utility>

#include "abi/BlockAbi.h"
#include "abi/Signature.h"
#include "abi/VariableValues.h"

class BlockVariable {
public:
    virtual int32_t GetAccessData(VarArrayAccessData* out);
    virtual void* GetValueAddress();

    int32_t varIndex = -1;
    void* valueAddress = nullptr;

protected:
    BlockVariable() = default;
    explicit BlockVariable(void* address) : valueAddress(address) {}
    ~BlockVariable() = default;
};

template <class T, char Code>
class ScalarVariable : public BlockVariable {
public:
    static constexpr char TypeCode = Code;
    void* GetValueAddress() override { return valueAddress; }
    T Get() const { return LoadValue<T>(valueAddress); }
    void Set(T value) { StoreValue<T>(valueAddress, value); }
};

class SignalVariable final : public ScalarVariable<uint8_t, 'S'> {};
class ShortVariable final : public ScalarVariable<int16_t, 'H'> {};
class IntVariable final : public ScalarVariable<int32_t, 'I'> {};
class LogicalVariable final : public ScalarVariable<uint8_t, 'L'> {};
class CharVariable final : public ScalarVariable<uint8_t, 'C'> {};
class DoubleVariable final : public ScalarVariable<double, 'D'> {};

// The zeroed slot an unbound matrix accessor points at: a matrix without data.
extern unsigned char EmptyMatrixSlot[MatrixSlotSize];

// A matrix variable of T elements (double for MD, one byte for ML). The slot's first word points
// at the host's data block; every operation reads it afresh, so nothing is kept across a resize
// or a copy.
template <class T, char Code>
class MatrixVariable final : public BlockVariable {
public:
    static constexpr char TypeCode = 'M';
    static constexpr char ElementCode = Code;
    MatrixVariable() : BlockVariable(EmptyMatrixSlot) {}

    int32_t GetAccessData(VarArrayAccessData* out) override;
    void* GetValueAddress() override { return valueAddress; }

    // The data block the slot points at, or null.
    VarArrayBlock* Block() const { return LoadValue<VarArrayBlock*>(valueAddress); }
    bool HasData() const { return Block() != nullptr; }
    int32_t Rows() const { return HasData() ? Block()->rows : 0; }
    int32_t Cols() const { return HasData() ? Block()->cols : 0; }
    void Resize(int32_t rows, int32_t cols, int32_t keep);
    // The element, or DummyElement, cleared, when the host refuses the index.
    T& Element(int32_t row, int32_t col);
    // Copies through the host when bound; an unbound accessor only comes to refer to the source.
    void Assign(MatrixVariable& source);

    int32_t bound = 0;
    const char* varName = nullptr;

    // A refused index's cell, shared by every accessor of the type: a write to it is lost.
    static inline T DummyElement{};
};

using DoubleMatrixVariable = MatrixVariable<double, 'D'>;
using LogicalMatrixVariable = MatrixVariable<uint8_t, 'L'>;
extern template class MatrixVariable<double, 'D'>;
extern template class MatrixVariable<uint8_t, 'L'>;

// The accessor class of each type code, as a model's variable table names it.
#define KIVBCPP_ACCESSOR_S SignalVariable
#define KIVBCPP_ACCESSOR_H ShortVariable
#define KIVBCPP_ACCESSOR_I IntVariable
#define KIVBCPP_ACCESSOR_L LogicalVariable
#define KIVBCPP_ACCESSOR_C CharVariable
#define KIVBCPP_ACCESSOR_D DoubleVariable
#define KIVBCPP_ACCESSOR_MD DoubleMatrixVariable
#define KIVBCPP_ACCESSOR_ML LogicalMatrixVariable

namespace binding {

template <class A>
inline void BindOne(A& accessor, int index, unsigned char* area, int offset, const char* /*name*/) {
    accessor.varIndex = index;
    accessor.valueAddress = area + offset;
}
template <class T, char Code>
inline void BindOne(MatrixVariable<T, Code>& accessor, int index, unsigned char* area, int offset, const char* name) {
    accessor.varIndex = index;
    accessor.valueAddress = area + offset;
    accessor.bound = 1;
    accessor.varName = name;
}

// The variables a model binds beyond its table, when it has any.
template <class Model>
void BindFurther(Model& model, unsigned char* area) {
    if constexpr (requires { model.BindFurtherVariables(area); }) model.BindFurtherVariables(area);
}

template <const auto& Sig, class A>
constexpr bool Fits(int index) {
    if constexpr (A::TypeCode == 'M')
        return signature::Letter(Sig, index) == 'M' && A::ElementCode == signature::ElementLetter(Sig, index);
    else
        return A::TypeCode == signature::Letter(Sig, index);
}

}  // namespace binding

// Binds the accessors, given in signature order, to a variable area laid out by Sig. The
// accessor classes are checked against the signature's type codes at compile time; names[i] is
// the name that matrix accessor i passes to the host's index check.
template <const auto& Sig, class... Accessors>
void BindVariables(void* varArea, const char* const* names, Accessors&... accessors) {
    static_assert(signature::Count(Sig) == static_cast<int>(sizeof...(Accessors)),
                  "one accessor per variable of the signature");
    auto* area = static_cast<unsigned char*>(varArea);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        static_assert((binding::Fits<Sig, Accessors>(static_cast<int>(I)) && ...),
                      "accessor class does not match the signature's type code");
        (binding::BindOne(accessors, static_cast<int>(I), area, signature::Offset(Sig, static_cast<int>(I)),
                          names != nullptr ? names[I] : nullptr),
         ...);
    }
    (std::index_sequence_for<Accessors...>{});
}

// A per-block double that is not a block variable; touching it during initialisation or clean-up
// is a fault of the model text, which the first access reports once.
class StaticVariable final : public BlockVariable {
public:
    explicit StaticVariable(const char* caption) : caption_(caption) {}
    int32_t GetAccessData(VarArrayAccessData* out) override;
    void* GetValueAddress() override;

    double storage = 0.0;
    int32_t initGuard = 1;

private:
    void WarnOnce();
    const char* caption_;
};

// A host text owned by the model, reached the way block variables are.
class DynStringVariable final : public BlockVariable {
public:
    DynStringVariable() = default;
    DynStringVariable(const DynStringVariable&) = delete;
    DynStringVariable& operator=(const DynStringVariable&) = delete;
    ~DynStringVariable();

    void* GetValueAddress() override { return textAddress; }
    // The text, "" when there is none.
    const char* Read() const { return text != nullptr ? text : ""; }
    // Keeps a fresh host copy of newText; the old text is released only after the copy exists.
    void Assign(const char* newText);

    char* text = nullptr;
    char** textAddress = &text;
};
