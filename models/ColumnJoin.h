// Joins two tables side by side: X, then the columns of Y from column 1 on, rows paired by
// position.
#pragma once

#include "abi/BlockAbi.h"
#include "framework/BlockVariables.h"

class ColumnJoin {
public:
    static constexpr char Signature[] = "{SSMDMDMDS}";

    explicit ColumnJoin(BlockRecord* r) : record(r) {}
    void BindVariables(void* varArea);
    void CalcStep(void* extra);

    BlockRecord* record;
    SignalVariable Start;
    SignalVariable Ready;
    DoubleMatrixVariable X;
    DoubleMatrixVariable Y;
    DoubleMatrixVariable Z;
    SignalVariable Reserved;
};
