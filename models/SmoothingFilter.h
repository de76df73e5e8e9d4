// Smooths column 1 of a table exponentially down its rows, with 1/n (n rows) as the weight of
// each new value; column 0 passes through.
#pragma once

#include "abi/BlockAbi.h"
#include "framework/BlockVariables.h"

class SmoothingFilter {
public:
    static constexpr char Signature[] = "{SSMDMD}";

    explicit SmoothingFilter(BlockRecord* r) : record(r) {}
    void BindVariables(void* varArea);
    void CalcStep(void* extra);

    BlockRecord* record;
    SignalVariable Start;
    SignalVariable Ready;
    DoubleMatrixVariable X;
    DoubleMatrixVariable Y;
};
