// The arithmetic mean of column 1 of a table.
#pragma once

#include "abi/BlockAbi.h"
#include "framework/BlockVariables.h"

class ColumnMean {
public:
    // Read as S, S, MD, D for Start, Ready, X and Mean: 1 + 1 + 8 + 8 bytes.
    static constexpr char Signature[] = "{SSMDD}";

    explicit ColumnMean(BlockRecord* r) : record(r) {}
    void BindVariables(void* varArea);
    void CalcStep(void* extra);

    BlockRecord* record;
    SignalVariable Start;
    SignalVariable Ready;
    DoubleMatrixVariable X;
    DoubleVariable Mean;
};
