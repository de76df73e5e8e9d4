// Records one input value per step as a row [row number, value]; the room flag reports whether
// the table was below 100 rows.
#pragma once

#include "abi/BlockAbi.h"
#include "framework/BlockVariables.h"

class TableRecorder {
public:
    static constexpr char Signature[] = "{SSSDMDISII}";

    explicit TableRecorder(BlockRecord* r) : record(r) {}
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
    IntVariable Reserved;
};
