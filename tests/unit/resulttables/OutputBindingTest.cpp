// The binding list: new bindings at the front, column mappings in host memory, and nothing left
// behind when an allocation fails or the list is freed.
#include <gtest/gtest.h>

#include "host/Ledger.h"
#include "support/tables/Z91OutputBinding.h"
#include "tests/unit/resulttables/MatrixVariables.h"

namespace {

using OutputBindingTest = MatrixVariables;

// Each add puts the new binding in front of the old head, so after adding for a and then b the
// list reads b, a. The table tests count on this order to know which output is written first.
TEST_F(OutputBindingTest, BindingsGoToTheFrontAndAreFreedTogether) {
    Z91_OutputBinding* head = nullptr;
    unsigned char ready = 7;
    Z91_OutputBinding* columns = Z91_AddColumnBinding(&head, &a, &ready, 3);
    Z91_OutputBinding* table = Z91_AddTableBinding(&head, &b, nullptr, 2, 5);
    ASSERT_NE(columns, nullptr);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(head, table);
    EXPECT_EQ(table->next, columns);
    EXPECT_EQ(columns->next, nullptr);
    EXPECT_EQ(columns->accessor, &a);
    EXPECT_EQ(columns->readyFlag, &ready);
    ASSERT_EQ(columns->count, 3);
    // Fresh mappings hold -1 in both arrays, which is why LargestTargetColumn answers -1 until a
    // target is set.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(columns->targetColumns[i], -1);
        EXPECT_EQ(columns->sourceColumns[i], -1);
    }
    EXPECT_EQ(columns->LargestTargetColumn(), -1);
    EXPECT_EQ(table->count, 0);
    EXPECT_EQ(table->functionIndex, 2);
    EXPECT_EQ(table->transposed, 1);
    Z91_FreeOutputBindings(&head);
    EXPECT_EQ(head, nullptr);
}

TEST_F(OutputBindingTest, SetColumnCountReplacesTheMappings) {
    Z91_OutputBinding* head = nullptr;
    Z91_OutputBinding* binding = Z91_AddTableBinding(&head, &a, nullptr, 4, 0);
    binding->SetColumnCount(2);
    EXPECT_EQ(binding->count, 2);
    EXPECT_EQ(binding->functionIndex, -1) << "a binding has mappings or a function, not both";
    // Entry 1 is set and entry 0 is not, so the 5 has to come from looking past the first mapping.
    binding->targetColumns[1] = 5;
    EXPECT_EQ(binding->LargestTargetColumn(), 5);
    binding->SetColumnCount(0);
    EXPECT_EQ(binding->count, 0);
    EXPECT_EQ(binding->targetColumns, nullptr);
    Z91_FreeOutputBindings(&head);
}

TEST_F(OutputBindingTest, AMappingArrayWithoutMemoryLeavesNoMappings) {
    // Failing allocation 1 or 2 hits one of the two mapping arrays, while the binding itself is
    // still returned. With 2 the first array has already been obtained and must be given up as
    // well, since both pointers are expected to be null along with a count of 0.
    for (std::uint64_t failing : {1u, 2u}) {
        Z91_OutputBinding* head = nullptr;
        host::MemoryLedger::Instance().FailAllocation(failing);
        Z91_OutputBinding* binding = Z91_AddColumnBinding(&head, &a, nullptr, 4);
        ASSERT_NE(binding, nullptr) << failing;
        EXPECT_EQ(binding->count, 0) << failing;
        EXPECT_EQ(binding->targetColumns, nullptr) << failing;
        EXPECT_EQ(binding->sourceColumns, nullptr) << failing;
        Z91_FreeOutputBindings(&head);
    }
}

}  // namespace
