// What a simple-calculator deliverable brings to the model: its built-in function and the texts
// that follow from its model text. The deliverable defines TheSimpleCalcInstance.
#pragma once

struct SimpleCalcInstance {
    // The built-in user function on an argument record of nine doubles: the three settings (min,
    // max, step), then the six function variables in the model text's order.
    double (*mainFunction)(const double* record);
    const char* defaultModelText;
    const char* functionTitle;
    const char* functionText;
    // The instance's model file name, named in the warning of a model text that reads a block
    // variable outside a calculation.
    const char* modelFileName;
};

extern const SimpleCalcInstance TheSimpleCalcInstance;
