// A list of Z91_String elements. The pointer array and the element objects live on the plug-in's
// heap, the texts in host memory. A null slot (the heap gave no element) reads as an empty text.
#pragma once

#include <cstdint>

#include "support/strings/Z91String.h"

class Z91_StringArray {
public:
    Z91_StringArray() = default;
    Z91_StringArray(const Z91_StringArray&) = delete;
    Z91_StringArray& operator=(const Z91_StringArray&) = delete;
    ~Z91_StringArray();

    void Clear();
    // Makes slots 0 to n exist; never shrinks.
    void Grow(int32_t n);
    int32_t Equals(const Z91_StringArray* other) const;
    int32_t EqualsTexts(const char* const* texts, int32_t n) const;
    // 1 when a non-empty own text has no equal given text at its index; empty own texts are skipped.
    int32_t DiffersFrom(const char* const* texts, int32_t n) const;
    int32_t IndexOf(const char* text) const;
    // One element per line; a CR before a line feed, or at the end, is dropped.
    void SplitLines(const char* text);

    // The text at index, "" for a null slot, a null text or an index out of range.
    const char* TextAt(int32_t index) const;

    Z91_String** items = nullptr;
    int32_t count = 0;
};
