// Passes X on when Selector is 0, Y otherwise.
#pragma once

#include "abi/BlockAbi.h"
#include "framework/BlockVariables.h"

class MatrixSelector {
public:
    static constexpr char Signature[] = "{SSMDIMDMD}";

    explicit MatrixSelector(BlockRecord* r) : record(r) {}
    void BindVariables(void* varArea);
    void CalcStep(void* extra);

    BlockRecord* record;
    SignalVariable Start;
    SignalVariable Ready;
    DoubleMatrixVariable X;
    IntVariable Selector;
    DoubleMatrixVariable Y;
    DoubleMatrixVariable Z;
};
