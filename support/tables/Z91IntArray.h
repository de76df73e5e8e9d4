// A growable list of 32-bit integers in host memory that grows by a fixed step, not geometrically.
#pragma once

#include <cstdint>

class Z91_String;

class Z91_IntArray {
public:
    Z91_IntArray() = default;
    Z91_IntArray(const Z91_IntArray&) = delete;
    Z91_IntArray& operator=(const Z91_IntArray&) = delete;
    ~Z91_IntArray();

    void Clear();
    // n of 0 or less clears the array.
    void Fill(int32_t n, int32_t value);
    void Push(int32_t value);
    // index must be 0 or more; positions skipped over keep unspecified values.
    void SetAt(int32_t index, int32_t value);
    void SetAtFill(int32_t index, int32_t value, int32_t fill);
    int32_t Find(int32_t value) const;
    void AddUnique(int32_t value);
    void RemoveAt(int32_t index);
    // Decimal items separated by ",".
    void Join(Z91_String* out) const;

    int32_t* items = nullptr;
    int32_t capacity = 0;
    // Set by the owner; never changed by the array.
    int32_t step = 0;
    int32_t count = 0;

private:
    // Moves the items into storage for newCapacity integers; false (array unchanged) when the host
    // has no memory or the byte size does not fit the allocation service.
    bool Reallocate(int32_t newCapacity);
};
