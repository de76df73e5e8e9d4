// The row recorder with the row limit as an input and a Full flag that, once raised, stays.
#pragma once

#include "abi/BlockAbi.h"
#include "framework/BlockVariables.h"

class LimitedTableRecorder {
public:
    static constexpr char Signature[] = "{SSSDMDISIIS}";

    explicit LimitedTableRecorder(BlockRecord* r) : record(r) {}
    void BindVariables(void* varArea);
    void CalcStep(void* extra);

    BlockRecord* record;
    SignalVariable Start;
    SignalVariable Ready;
    SignalVariable Clear;
    DoubleVariable Input;
    DoubleMatrixVariable X;
    IntVariable WarmUp;
    SignalVariable HasRoom;
    IntVariable RowCount;
    IntVariable RowLimit;
    SignalVariable Full;
};
