// The host matrix outputs a result table writes: a list, newest first, that belongs to its table.
// The records live on the plug-in's heap, their column arrays in host memory.
#pragma once

#include <cstdint>

class BlockVariable;

struct Z91_OutputBinding {
    Z91_OutputBinding() = default;
    Z91_OutputBinding(const Z91_OutputBinding&) = delete;
    Z91_OutputBinding& operator=(const Z91_OutputBinding&) = delete;
    ~Z91_OutputBinding();

    // Drops the mappings (and the function index); with n >= 1 makes n mappings, each -1 in both
    // arrays. A binding whose arrays cannot be allocated keeps no mappings.
    void SetColumnCount(int32_t n);
    // The largest output column of the mappings, -1 when there is none above that.
    int32_t LargestTargetColumn() const;

    Z91_OutputBinding* next = nullptr;
    BlockVariable* accessor = nullptr;  // a binding without one is passed over
    unsigned char* readyFlag = nullptr;
    int32_t count = 0;
    int32_t* targetColumns = nullptr;  // output column of each mapping; not above 0: not written
    int32_t* sourceColumns = nullptr;  // function index of each mapping
    int32_t functionIndex = -1;        // a two-argument table's binding: the function it writes
    int32_t transposed = 0;            // 1: x along the header row
};

// Each puts a new binding at the front of the list and answers it; null, with the list as it was,
// when the plug-in's heap has no room for the record.
Z91_OutputBinding* Z91_AddColumnBinding(Z91_OutputBinding** head, BlockVariable* accessor, unsigned char* readyFlag,
                                        int32_t n);
Z91_OutputBinding* Z91_AddTableBinding(Z91_OutputBinding** head, BlockVariable* accessor, unsigned char* readyFlag,
                                       int32_t functionIndex, int32_t transposed);
void Z91_FreeOutputBindings(Z91_OutputBinding** head);
