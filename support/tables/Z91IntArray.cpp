/*
 * Holds integers in one host allocation, of which the first count are in use. Appending and
 * writing by index enlarge it through the same reallocation, which leaves the array as it was on
 * failure, so a write that finds no room is dropped without a report. The owner's step decides how
 * much spare room an enlargement adds.
 */
#include "support/tables/Z91IntArray.h"

#include <cstring>

#include "framework/ServiceTable.h"
#include "support/strings/Z91String.h"

namespace {

constexpr int32_t MaxItems = INT32_MAX / static_cast<int32_t>(sizeof(int32_t));

// Storage for n integers, or null when the host has none or n is beyond what one allocation holds.
int32_t* AllocateItems(int64_t n) {
    if (n <= 0 || n > MaxItems) return nullptr;
    return static_cast<int32_t*>(KIV(kivAllocate)(static_cast<int32_t>(n * static_cast<int64_t>(sizeof(int32_t)))));
}

}  // namespace

Z91_IntArray::~Z91_IntArray() {
    KIV(kivFree)(items);
}

void Z91_IntArray::Clear() {
    KIV(kivFree)(items);
    items = nullptr;
    count = 0;
    capacity = 0;
}

bool Z91_IntArray::Reallocate(int32_t newCapacity) {
    int32_t* fresh = AllocateItems(newCapacity);
    if (fresh == nullptr) return false;
    // Only the items in use are copied; the spare room stays uninitialised.
    if (count > 0) std::memcpy(fresh, items, static_cast<std::size_t>(count) * sizeof(int32_t));
    KIV(kivFree)(items);
    items = fresh;
    capacity = newCapacity;
    return true;
}

void Z91_IntArray::Fill(int32_t n, int32_t value) {
    if (n <= 0) {
        Clear();
        return;
    }
    if (items == nullptr || n >= capacity) {
        // Fill overwrites everything, so the old block is released before the new one is
        // requested. If that request fails, the array stays empty with a capacity of 0.
        Clear();
        items = AllocateItems(n);
        if (items == nullptr) return;
        capacity = n;
    }
    count = n;
    for (int32_t i = 0; i < n; ++i) items[i] = value;
}

void Z91_IntArray::Push(int32_t value) {
    if (count >= capacity) {
        // A step of 0 or less still makes room for the new item.
        const int64_t grown = static_cast<int64_t>(capacity) + (step > 0 ? step : 1);
        if (grown > MaxItems || !Reallocate(static_cast<int32_t>(grown))) return;
    }
    items[count++] = value;
}

void Z91_IntArray::SetAt(int32_t index, int32_t value) {
    if (index < 0) return;
    if (index >= capacity) {
        // With a step of 8, index 20 on a capacity of 10 asks for 20 + 1 + 8 = 29 items. The sum
        // is formed in 64 bits, so it cannot overflow.
        const int64_t grown = static_cast<int64_t>(index) + 1 + (step > 0 ? step : 0);
        if (grown > MaxItems || !Reallocate(static_cast<int32_t>(grown))) return;
    }
    items[index] = value;
    if (index >= count) count = index + 1;
}

void Z91_IntArray::SetAtFill(int32_t index, int32_t value, int32_t fill) {
    const int32_t oldCount = count;
    SetAt(index, value);
    if (count <= index) return;  // the array could not grow
    // With three items, writing index 6 fills positions 3, 4 and 5. An index inside the old count
    // gives an empty range, so existing items are not filled over.
    for (int32_t i = oldCount; i < index; ++i) items[i] = fill;
}

int32_t Z91_IntArray::Find(int32_t value) const {
    for (int32_t i = 0; i < count; ++i) {
        if (items[i] == value) return i;
    }
    return -1;
}

void Z91_IntArray::AddUnique(int32_t value) {
    if (Find(value) < 0) Push(value);
}

void Z91_IntArray::RemoveAt(int32_t index) {
    if (index < 0 || index >= count || items == nullptr) return;
    std::memmove(items + index, items + index + 1, static_cast<std::size_t>(count - index - 1) * sizeof(int32_t));
    // Removing the last remaining item also releases the block, so the next Push allocates again.
    if (--count == 0) Clear();
}

void Z91_IntArray::Join(Z91_String* out) const {
    if (out == nullptr) return;
    out->Assign(nullptr);
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) KIV(kivAddToDynStr)(&out->text, ",", 1);
        out->AppendInt(items[i]);
    }
}
