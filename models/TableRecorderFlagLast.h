// The row recorder of TableRecorder with the room flag as the last variable, behind RowCount.
#pragma once

#include "abi/BlockAbi.h"
#include "framework/BlockVariables.h"

class TableRecorderFlagLast {
public:
    static constexpr char Signature[] = "{SSSDMDIIIS}";

    explicit TableRecorderFlagLast(BlockRecord* r) : record(r) {}
    void BindVariables(void* varArea);
    void CalcStep(void* extra);

    BlockRecord* record;
    SignalVariable Start;
    SignalVariable Ready;
    SignalVariable Clear;
    DoubleVariable Input;
    DoubleMatrixVariable X;
    IntVariable WarmUp;
    IntVariable Reserved;
    IntVariable RowCount;
    SignalVariable HasRoom;
};
